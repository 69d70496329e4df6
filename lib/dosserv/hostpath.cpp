#include "dosserv/hostpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <unordered_map>
#include <vector>

#include "dosserv/dosserv.h"
#include "util/text.h"

namespace dos::host {

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

using tarn::text::lowered;
using tarn::text::upper;

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Case-blind look-ups read whole folders; a message folder may hold tens of
// thousands of files. The names of the last folders read are kept, keyed by
// the folder's identity and change time, so a folder is read again only when
// it changed; the library's own changes update the kept names at once.
struct FolderNames {
    std::string dir;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    // Lower-cased name -> the names spelt so, in byte order.
    std::unordered_map<std::string, std::set<std::string>> names;
    uint64_t used = 0;
    // The folder itself, held open so that the library's own changes are
    // followed by a look at it that needs no walk along its path (-1: none).
    int fd = -1;
};

constexpr int kFolders = 8;
FolderNames g_folders[kFolders];
uint64_t g_use = 0;

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The kept names of folder dir when they still stand for it: st is the
// folder's state just read, and neither its identity nor its times changed
// since the names were read or last updated.
FolderNames* kept_names(const std::string& dir, const struct stat& st) {
    for (auto& f : g_folders) {
        if (f.used == 0 || f.dir != dir) continue;
        if (f.dev != st.st_dev || f.ino != st.st_ino) {
            // Another folder has taken the path: the names of the one that
            // had it are of no use, and must not follow changes made here.
            f.dir.clear();
            continue;
        }
        if (!same_time(f.mtime, st.st_mtim) || !same_time(f.ctime, st.st_ctim)) return nullptr;
        f.used = ++g_use;
        return &f;
    }
    return nullptr;
}

// The names of folder dir, whose state st was just read, read again unless
// the kept ones still stand for it.
FolderNames* folder_names(const std::string& dir, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return nullptr;
    if (FolderNames* kept = kept_names(dir, st)) return kept;
    FolderNames* slot = nullptr;
    for (auto& f : g_folders)
        if (f.dir == dir && f.dev == st.st_dev && f.ino == st.st_ino) slot = &f;
    if (!slot) {
        slot = &g_folders[0];
        for (auto& f : g_folders)
            if (f.used < slot->used) slot = &f;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return nullptr;
    if (slot->fd >= 0 && (slot->dir != dir || slot->dev != st.st_dev || slot->ino != st.st_ino)) {
        ::close(slot->fd);
        slot->fd = -1;
    }
    // Only a folder named from the root is held: "." or another relative
    // path may mean another folder once the program changes its directory.
    if (slot->fd < 0 && dir[0] == '/') {
        slot->fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat held;
        if (slot->fd >= 0 && (::fstat(slot->fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino)) {
            ::close(slot->fd);
            slot->fd = -1;
        }
    }
    slot->dir = dir;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->mtime = st.st_mtim;
    slot->ctime = st.st_ctim;
    slot->names.clear();
    while (dirent* e = ::readdir(d)) slot->names[lowered(e->d_name)].insert(e->d_name);
    ::closedir(d);
    slot->used = ++g_use;
    return slot;
}

FolderNames* folder_names(const std::string& dir_in) {
    std::string dir = dir_in.empty() ? "." : dir_in;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return nullptr;
    return folder_names(dir, st);
}

// The entry of dir equal to name ignoring case; the first in byte order.
bool find_case_blind(const std::string& dir, std::string_view name, std::string& found) {
    FolderNames* f = folder_names(dir);
    if (!f) return false;
    auto it = f->names.find(lowered(name));
    if (it == f->names.end() || it->second.empty()) return false;
    found = *it->second.begin();
    return true;
}

void join(std::string& base, std::string_view comp) {
    if (!base.empty() && base.back() != '/') base += '/';
    base.append(comp);
}

// Splits a name into the 11-character directory-entry form: name padded to
// 8, extension padded to 3. A '*' fills the rest of its part with '?'.
void to_fcb(std::string_view s, char out[11]) {
    std::memset(out, ' ', 11);
    std::size_t dot = s.find('.');
    std::string_view base = s.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    auto fill = [](std::string_view part, char* dst, int width) {
        int i = 0;
        for (char c : part) {
            if (i >= width) break;
            if (c == '*') {
                while (i < width) dst[i++] = '?';
                break;
            }
            dst[i++] = upper(c);
        }
    };
    fill(base, out, 8);
    fill(ext, out + 8, 3);
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) { return tarn::text::equal_blind(a, b); }

namespace {

// Folders resolved before, by their DOS text: a message folder is named in
// every path of a pass. An entry is used only while its folder still exists.
std::unordered_map<std::string, std::string> g_resolved_folders;

}  // namespace

std::string translate_uncached(std::string_view p);

std::string translate(std::string_view p) {
    Entry ignored;
    return translate(p, ignored);
}

std::string translate(std::string_view p, Entry& entry) {
    entry = Entry::Unknown;
    std::string_view folder, last;
    split_last(p, folder, last);
    if (folder.empty() || last.empty() || last == "." || last == "..")
        return translate_uncached(p);
    std::string key(folder);
    // A drive's setting may change between calls, and a relative folder
    // means another folder once the program changes its directory: only
    // absolute folders are kept.
    if (key.size() >= 2 && key[1] == ':') return translate_uncached(p);
    if (!is_sep(key[0])) return translate_uncached(p);
    auto it = g_resolved_folders.find(key);
    // st: the folder's state, read once here and used for everything below.
    struct stat st;
    if (it == g_resolved_folders.end() || ::stat(it->second.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::string dir = translate_uncached(folder);
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return translate_uncached(p);
        if (g_resolved_folders.size() > 64) g_resolved_folders.clear();
        it = g_resolved_folders.insert_or_assign(key, dir).first;
    }
    const std::string& dir = it->second;
    std::string candidate = dir;
    join(candidate, last);
    auto spelt = [&](FolderNames* f) -> const std::set<std::string>* {
        auto n = f->names.find(lowered(last));
        return n == f->names.end() || n->second.empty() ? nullptr : &n->second;
    };
    auto other = [&](const std::set<std::string>& names) {
        entry = Entry::Present;
        std::string out = dir;
        join(out, *names.begin());
        return out;
    };
    struct stat ls;
    if (FolderNames* f = kept_names(dir, st)) {
        // The folder is as its kept names last saw it: they answer without
        // another look at the disk, unless only other spellings are kept,
        // where the name as written still comes first when it exists.
        const std::set<std::string>* names = spelt(f);
        if (!names) {
            entry = Entry::Absent;
            return candidate;
        }
        if (names->count(std::string(last)) || ::lstat(candidate.c_str(), &ls) == 0) {
            entry = Entry::Present;
            return candidate;
        }
        return other(*names);
    }
    if (::lstat(candidate.c_str(), &ls) == 0) {
        entry = Entry::Present;
        return candidate;
    }
    FolderNames* f = folder_names(dir, st);
    if (!f) return candidate;
    if (const std::set<std::string>* names = spelt(f)) return other(*names);
    entry = Entry::Absent;
    return candidate;
}

std::string translate_uncached(std::string_view p) {
    std::string out;
    bool absolute = false;
    if (p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        std::string var = "TARN_DRIVE_";
        var += upper(p[0]);
        p.remove_prefix(2);
        if (const char* root = std::getenv(var.c_str()); root && *root) {
            // The drive's root is a host path as the installer wrote it.
            out = root;
            absolute = true;
        }
    }
    if (!p.empty() && is_sep(p[0]) && out.empty()) {
        out = "/";
        absolute = true;
    }
    (void)absolute;

    bool resolving = true;
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && is_sep(p[i])) ++i;
        std::size_t j = i;
        while (j < p.size() && !is_sep(p[j])) ++j;
        if (j == i) break;
        std::string_view comp = p.substr(i, j - i);
        i = j;
        if (comp == "." || comp == ".." || !resolving) {
            join(out, comp);
            continue;
        }
        std::string candidate = out;
        join(candidate, comp);
        if (exists(candidate)) {
            out = std::move(candidate);
            continue;
        }
        std::string found;
        if (find_case_blind(out, comp, found)) {
            join(out, found);
        } else {
            // Nothing of that name: a new file gets the name as the program
            // formatted it, and nothing below it can exist either.
            join(out, comp);
            resolving = false;
        }
    }
    if (out.empty()) out = ".";
    return out;
}

std::string absolute(std::string_view dospath) {
    std::filesystem::path p(translate(dospath));
    std::error_code ec;
    if (p.is_relative()) {
        std::filesystem::path here = std::filesystem::current_path(ec);
        if (!ec) p = here / p;
    }
    std::string out = p.lexically_normal().string();
    if (!dospath.empty() && is_sep(dospath.back()) && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

namespace {

void split_host(const std::string& hostpath, std::string& dir, std::string& name) {
    std::size_t slash = hostpath.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostpath.substr(0, slash));
    name = slash == std::string::npos ? hostpath : hostpath.substr(slash + 1);
}

// Applies changes the library made to the entries of one folder to its kept
// names, with one look at the folder for all of them.
void note_in(const std::string& dir, const std::vector<std::pair<const std::string*, bool>>& changes) {
    struct stat st;
    for (auto& f : g_folders) {
        if (f.dir != dir || f.used == 0) continue;
        // The held folder is the one the names are of: a path that leads
        // elsewhere by now is found out by the next look-up.
        if ((f.fd >= 0 ? ::fstat(f.fd, &st) : ::stat(dir.c_str(), &st)) != 0) {
            f.dir.clear();
            continue;
        }
        for (auto& [name, exists_now] : changes) {
            std::string key = lowered(*name);
            if (exists_now) {
                f.names[std::move(key)].insert(*name);
            } else if (auto it = f.names.find(key); it != f.names.end()) {
                // A name gone in every spelling leaves no key behind: a
                // folder through which many temporaries pass stays small.
                it->second.erase(*name);
                if (it->second.empty()) f.names.erase(it);
            }
        }
        f.mtime = st.st_mtim;
        f.ctime = st.st_ctim;
    }
}

}  // namespace

void note_change(const std::string& hostpath, bool exists_now) {
    std::string dir, name;
    split_host(hostpath, dir, name);
    note_in(dir, {{&name, exists_now}});
}

void note_removed(const std::string& dir, const std::vector<std::string>& names) {
    std::vector<std::pair<const std::string*, bool>> changes;
    changes.reserve(names.size());
    for (const std::string& n : names) changes.emplace_back(&n, false);
    note_in(dir, changes);
}

void note_rename(const std::string& from, const std::string& to) {
    std::string dir, name, to_dir, to_name;
    split_host(from, dir, name);
    split_host(to, to_dir, to_name);
    if (dir != to_dir) {
        note_in(dir, {{&name, false}});
        note_in(to_dir, {{&to_name, true}});
        return;
    }
    note_in(dir, {{&name, false}, {&to_name, true}});
}

void split_last(std::string_view p, std::string_view& folder, std::string_view& last) {
    std::size_t cut = 0;
    if (p.size() >= 2 && p[1] == ':') cut = 2;
    for (std::size_t i = p.size(); i > cut; --i) {
        if (is_sep(p[i - 1])) {
            cut = i;
            break;
        }
    }
    folder = p.substr(0, cut);
    last = p.substr(cut);
}

bool valid_83(std::string_view name) {
    if (name.empty() || name.size() > 12) return false;
    std::size_t dot = name.find('.');
    std::size_t base = dot == std::string_view::npos ? name.size() : dot;
    if (base < 1 || base > 8) return false;
    if (dot != std::string_view::npos) {
        std::size_t ext = name.size() - dot - 1;
        if (ext < 1 || ext > 3) return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (i == dot) continue;
        if (c <= ' ' || c == 0x7f) return false;
        if (std::strchr("\"*+,./:;<=>?[\\]|", c)) return false;
    }
    return true;
}

bool has_wildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool wild_match(std::string_view pattern, std::string_view name) {
    char p[11], n[11];
    to_fcb(pattern, p);
    to_fcb(name, n);
    for (int i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

int16_t dos_error(int err) {
    switch (err) {
        case ENOENT: return kErrFileNotFound;
        case ENOTDIR: return kErrPathNotFound;
        case EMFILE:
        case ENFILE: return kErrTooManyOpen;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EBUSY:
        case ENOTEMPTY: return kErrAccessDenied;
        case EBADF: return kErrInvalidHandle;
        case EEXIST: return kErrFileExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kErrDiskFull;
        case EXDEV: return kErrNotSameDevice;
        case ENAMETOOLONG: return kErrPathNotFound;
        case EINVAL: return kErrInvalidFunction;
        case EIO: return kErrGeneralFailure;
        case 0: return kErrNoCode;
        default: return kErrGeneralFailure;
    }
}

int16_t missing_code(const std::string& hostpath) {
    std::size_t slash = hostpath.rfind('/');
    if (slash == std::string::npos) return kErrFileNotFound;
    std::string dir = slash == 0 ? "/" : hostpath.substr(0, slash);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrFileNotFound;
    return kErrPathNotFound;
}

int16_t path_error(const std::string& hostpath, int err) {
    return err == ENOENT ? missing_code(hostpath) : dos_error(err);
}

}  // namespace dos::host
