// Directory scans in the DOS manner.
//
// DOS keeps a scan's position in the first 21 bytes of the find buffer. Here
// those bytes name a slot of a small table that holds the matches of the scan,
// taken when it starts and given out in byte order of the names.

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"

namespace dos {

namespace {

struct Entry {
    std::string name;
    uint8_t attr;
    uint16_t time, date;
    uint32_t size;
};

struct Scan {
    uint32_t serial = 0;  // 0: slot free
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// Scans that are never run to their end would hold a slot for ever; the
// oldest slot is taken over when all are busy.
constexpr int kSlots = 16;
Scan g_scans[kSlots];
uint32_t g_serial = 0;

constexpr uint8_t kMark0 = 'T', kMark1 = 'S';

bool entry_of(const std::string& hostpath, std::string_view name, Entry& e) {
    struct stat sb;
    if (::stat(hostpath.c_str(), &sb) != 0) return false;
    uint8_t attr;
    if (S_ISDIR(sb.st_mode))
        attr = kAttrDirectory;
    else if (S_ISREG(sb.st_mode))
        attr = kAttrArchive;
    else
        attr = kAttrSystem;  // devices, pipes and sockets
    if (!(sb.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
    std::tm tm{};
    time_t t = sb.st_mtime;
    localtime_r(&t, &tm);
    e.name.assign(name);
    e.attr = attr;
    e.date = pack_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    e.time = pack_time(tm.tm_hour, tm.tm_min, tm.tm_sec);
    e.size = sb.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(sb.st_size);
    return true;
}

// Normal files always pass; hidden, system and directory entries pass only
// when the mask lets them through.
bool passes(uint8_t attr, int mask) {
    uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
    return (special & ~mask) == 0;
}

void fill(filstruc& buf, const Entry& e) {
    std::memset(buf.raw + 21, 0, sizeof buf.raw - 21);
    buf.raw[21] = e.attr;
    buf.raw[22] = uint8_t(e.time);
    buf.raw[23] = uint8_t(e.time >> 8);
    buf.raw[24] = uint8_t(e.date);
    buf.raw[25] = uint8_t(e.date >> 8);
    for (int i = 0; i < 4; ++i) buf.raw[26 + i] = uint8_t(e.size >> (8 * i));
    // The name field holds 12 characters and its NUL; only a name looked up
    // without wildcards can be longer, and findname() gives it whole.
    std::size_t n = std::min<std::size_t>(e.name.size(), 12);
    std::memcpy(buf.raw + 30, e.name.data(), n);
}

void mark(filstruc& buf, int slot, uint32_t serial) {
    std::memset(buf.raw, 0, 21);
    buf.raw[0] = kMark0;
    buf.raw[1] = kMark1;
    buf.raw[2] = uint8_t(slot);
    for (int i = 0; i < 4; ++i) buf.raw[3 + i] = uint8_t(serial >> (8 * i));
}

Scan* scan_of(const filstruc& buf) {
    if (buf.raw[0] != kMark0 || buf.raw[1] != kMark1 || buf.raw[2] >= kSlots) return nullptr;
    uint32_t serial = 0;
    for (int i = 0; i < 4; ++i) serial |= uint32_t(buf.raw[3 + i]) << (8 * i);
    Scan& s = g_scans[buf.raw[2]];
    if (s.serial == 0 || s.serial != serial) return nullptr;
    return &s;
}

int take_slot() {
    int best = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (g_scans[i].serial == 0) return i;
        if (g_scans[i].serial < g_scans[best].serial) best = i;
    }
    return best;
}

// Calls f(name, entry) for every entry of folder dir with a DOS name that
// the mask matches. A folder that cannot be read to its end is no empty
// one: its error is the status.
template <class F>
int16_t each_match(const std::string& dir, std::string_view mask, F&& f) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return host::dos_error(errno);
    for (;;) {
        errno = 0;
        dirent* de = ::readdir(d);
        if (!de) break;
        std::string_view name(de->d_name);
        if (host::valid_83(name) && host::wild_match(mask, name)) f(name, *de);
    }
    int16_t st = errno != 0 ? host::dos_error(errno) : kOk;
    ::closedir(d);
    return st;
}

}  // namespace

int16_t findfrst(const char* path, int attrmask, filstruc& buf) {
    std::string_view folder, last;
    host::split_last(path, folder, last);
    // A name without wildcards whose folder the translation has just found
    // a folder needs no look at the folder of its own.
    host::Entry known = host::Entry::Unknown;
    std::string named;
    if (!last.empty() && !host::has_wildcards(last)) {
        named = host::translate(path, known);
        if (known == host::Entry::Absent) return kErrNoMoreFiles;
    }
    std::string dir;
    if (known == host::Entry::Unknown) {
        dir = host::translate(folder.empty() ? std::string_view(".") : folder);
        struct stat sb;
        if (::stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return kErrPathNotFound;
    }

    std::vector<Entry> found;
    if (last.empty()) {
        // A folder without a name matches nothing.
    } else if (!host::has_wildcards(last)) {
        const std::string& hp = named;
        std::string_view name(hp);
        if (auto slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        Entry e;
        if (entry_of(hp, name, e) && passes(e.attr, attrmask)) found.push_back(std::move(e));
    } else {
        int16_t st = each_match(dir, last, [&](std::string_view name, const dirent&) {
            Entry e;
            std::string hp = dir;
            if (hp.back() != '/') hp += '/';
            hp += name;
            if (entry_of(hp, name, e) && passes(e.attr, attrmask)) found.push_back(std::move(e));
        });
        if (st != kOk) return st;
        std::sort(found.begin(), found.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
    if (found.empty()) return kErrNoMoreFiles;

    int slot = take_slot();
    Scan& s = g_scans[slot];
    s.serial = ++g_serial;
    if (g_serial == 0) s.serial = g_serial = 1;
    s.entries = std::move(found);
    s.next = 1;
    mark(buf, slot, s.serial);
    fill(buf, s.entries[0]);
    return kOk;
}

int16_t findnames(const char* path, int attrmask, std::vector<FoundName>& out) {
    out.clear();
    std::string_view folder, last;
    host::split_last(path, folder, last);
    if (last.empty() || !host::has_wildcards(last)) {
        filstruc f;
        int16_t st = findfrst(path, attrmask, f);
        for (; st == kOk; st = findnext(f))
            out.push_back({findname(f), uint8_t(f.attribute() & ~kAttrReadOnly)});
        return out.empty() ? st : kOk;
    }
    std::string dir = host::translate(folder.empty() ? std::string_view(".") : folder);
    struct stat sb;
    if (::stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return kErrPathNotFound;
    if (dir.back() != '/') dir += '/';
    int16_t st = each_match(dir, last, [&](std::string_view name, const dirent& de) {
        uint8_t attr;
        if (de.d_type == DT_DIR) {
            attr = kAttrDirectory;
        } else if (de.d_type == DT_REG) {
            attr = kAttrArchive;
        } else if (de.d_type != DT_LNK && de.d_type != DT_UNKNOWN) {
            attr = kAttrSystem;
        } else {
            // A link, or a listing that does not tell: the entry it leads to.
            Entry e;
            if (!entry_of(dir + std::string(name), name, e)) return;
            attr = uint8_t(e.attr & ~kAttrReadOnly & ~kAttrHidden);
        }
        if (name[0] == '.') attr |= kAttrHidden;
        if (passes(attr, attrmask)) out.push_back({std::string(name), attr});
    });
    if (st != kOk) {
        out.clear();
        return st;
    }
    std::sort(out.begin(), out.end(), [](const FoundName& a, const FoundName& b) { return a.name < b.name; });
    return out.empty() ? kErrNoMoreFiles : kOk;
}

int16_t findnext(filstruc& buf) {
    Scan* s = scan_of(buf);
    if (!s) return kErrNoMoreFiles;
    if (s->next >= s->entries.size()) {
        s->serial = 0;
        s->entries.clear();
        return kErrNoMoreFiles;
    }
    fill(buf, s->entries[s->next++]);
    return kOk;
}

std::string findname(const filstruc& buf) {
    Scan* s = scan_of(buf);
    if (!s || s->next == 0 || s->next > s->entries.size()) return buf.name();
    return s->entries[s->next - 1].name;
}

namespace {

// Gives back the slot of a scan that is not continued.
void end_scan(const filstruc& buf) {
    if (Scan* s = scan_of(buf)) {
        s->serial = 0;
        s->entries.clear();
    }
}

}  // namespace

int filexist(const char* path) {
    filstruc local;
    int16_t st = findfrst(path, kScanAllFiles, local);
    if (st != kOk) return 0;
    end_scan(local);
    return 1;
}

int16_t filesize(const char* path, uint32_t& size) {
    filstruc local;
    int16_t st = findfrst(path, kScanAllFiles, local);
    if (st != kOk) return st;
    size = local.size();
    end_scan(local);
    return kOk;
}

}  // namespace dos

namespace dos {

std::vector<std::string> findlong(const char* path) {
    std::vector<std::string> out;
    std::string_view folder, last;
    host::split_last(path, folder, last);
    if (!host::has_wildcards(last)) return out;
    std::string dir = host::translate(folder.empty() ? std::string_view(".") : folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    // As in DOS, "X.*" also takes names without an extension.
    std::string glob(last), bare;
    if (glob.size() >= 2 && glob.compare(glob.size() - 2, 2, ".*") == 0) bare = glob.substr(0, glob.size() - 2);
    auto matches = [&](const char* name) {
        const int flags = FNM_CASEFOLD | FNM_NOESCAPE;
        return ::fnmatch(glob.c_str(), name, flags) == 0 ||
               (!bare.empty() && ::fnmatch(bare.c_str(), name, flags) == 0);
    };
    while (dirent* de = ::readdir(d)) {
        std::string_view name(de->d_name);
        // Hidden entries stay out of a scan anyway.
        if (name.empty() || name[0] == '.' || host::valid_83(name)) continue;
        if (!matches(de->d_name)) continue;
        std::string hp = dir;
        if (hp.back() != '/') hp += '/';
        hp += name;
        struct stat sb;
        if (::stat(hp.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) out.emplace_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace dos
