// Crash-safe output: whole-file replacement through a temporary file, sets
// of files replaced together, forcing files and folders to the disk, and the
// removal of temporaries a killed run left behind.

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"

namespace dos {

namespace {

// The folder of a host path ("." for a bare name) and its last component.
void split_host(const std::string& path, std::string& dir, std::string& base) {
    dir = ".";
    base = path;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

int16_t sync_host_dir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? kErrPathNotFound : host::dos_error(errno);
    int16_t st = kOk;
    if (::fsync(fd) != 0 && errno != EINVAL) st = host::dos_error(errno);
    ::close(fd);
    return st;
}

// A temporary's name: ".NAME.PID.XXXXXX". Gives NAME and PID of a name of
// that shape.
bool parse_temp(const char* name, std::string& target, long& pid) {
    std::size_t len = std::strlen(name);
    if (len < 1 + 1 + 1 + 1 + 1 + 6 || name[0] != '.') return false;
    if (name[len - 7] != '.') return false;
    std::size_t end = len - 7;  // the dot before the random part
    std::size_t dot = end;
    while (dot > 1 && name[dot - 1] >= '0' && name[dot - 1] <= '9') --dot;
    if (dot == end || dot < 2 || name[dot - 1] != '.') return false;
    pid = std::strtol(name + dot, nullptr, 10);
    target.assign(name + 1, dot - 2);
    return !target.empty() && pid > 0;
}

// Renames a finished temporary to a name that must not exist: a name taken
// since (by any letter case) wins, status 80. The temporary stays on failure.
int16_t rename_new(const std::string& temp, const std::string& target) {
    host::Entry entry;
    std::string now = host::translate(std::string_view(target), entry);
    struct stat sb;
    // Where the folder's kept names know no such name the rename's own
    // refusal to replace is the only check left to make.
    if (entry != host::Entry::Absent && ::lstat(now.c_str(), &sb) == 0) return kErrFileExists;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return kOk;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // No no-replace rename here: a link never replaces either.
        if (::link(temp.c_str(), target.c_str()) != 0) return errno == EEXIST ? kErrFileExists : host::dos_error(errno);
        ::unlink(temp.c_str());
        return kOk;
    }
    return err == EEXIST ? kErrFileExists : host::dos_error(err);
}

// The process number, asked once per process: a child made by fork asks
// again.
std::atomic<pid_t> g_pid{0};

pid_t own_pid() {
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    static const bool hooked = ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(0); }) == 0;
    pid = ::getpid();
    if (hooked) g_pid.store(pid, std::memory_order_relaxed);
    return pid;
}

bool process_gone(long pid) {
    if (pid == long(own_pid())) return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

int16_t syncfil(int16_t handle) {
    if (handle < 0) return kErrInvalidHandle;
    if (::fsync(handle) == 0) return kOk;
    // A descriptor that cannot be forced (a pipe, a terminal) holds nothing
    // to lose.
    if (errno == EINVAL || errno == EROFS) return kOk;
    return host::dos_error(errno);
}

int16_t syncdir(const char* path) {
    std::string hp = host::translate(path);
    struct stat sb;
    if (::stat(hp.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) return sync_host_dir(hp);
    std::string dir, base;
    split_host(hp, dir, base);
    return sync_host_dir(dir);
}

std::vector<std::string> sweeptemps(const char* folder, TempKind kind) {
    std::vector<std::string> removed;
    std::string dir = host::translate(folder && *folder ? folder : ".");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return removed;
    while (struct dirent* e = ::readdir(d)) {
        std::string target;
        long pid = 0;
        if (!parse_temp(e->d_name, target, pid)) continue;
        if (kind && !kind(target)) continue;
        if (!process_gone(pid)) continue;
        std::string path = dir + "/" + e->d_name;
        struct stat sb;
        if (::lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) removed.push_back(path);
    }
    ::closedir(d);
    if (!removed.empty()) sync_host_dir(dir);
    return removed;
}

SafeOutput::~SafeOutput() { discard(); }

int16_t SafeOutput::open(const char* path, int new_mode) { return start(path, new_mode, false); }

int16_t SafeOutput::open_new(const char* path, int new_mode) { return start(path, new_mode, true); }

int16_t SafeOutput::start(const char* path, int new_mode, bool exclusive) {
    discard();
    error_ = 0;
    finished_ = false;
    exclusive_ = exclusive;
    host::Entry entry;
    target_ = host::translate(path, entry);
    // Absent: the folder was just found a folder without the name in any
    // letter case, which the look-ups below would only tell again.
    const bool absent = entry == host::Entry::Absent;
    struct stat old;
    bool replacing = !absent && ::lstat(target_.c_str(), &old) == 0;
    if (replacing && exclusive) return kErrFileExists;
    if (replacing && S_ISLNK(old.st_mode)) {
        // A symbolic link is written through: its target is replaced, and the
        // temporary sits beside that.
        char buf[PATH_MAX];
        if (const char* real = ::realpath(target_.c_str(), buf)) target_ = real;
        replacing = ::stat(target_.c_str(), &old) == 0;
    }
    std::string dir, base;
    split_host(target_, dir, base);
    struct stat ds;
    if (!absent && (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode))) return kErrPathNotFound;
    // Only a regular file is replaced: a folder, a device or a pipe is not
    // what a whole-file output means, and a rename would take its place.
    if (replacing && !S_ISREG(old.st_mode)) return kErrAccessDenied;
    // The temporary file sits beside the target, so that the final rename
    // stays within one file system; its name carries the process number, so
    // that a later run can tell a dead run's leftover from a live one's.
    temp_ = dir + "/." + base + "." + std::to_string(own_pid()) + ".XXXXXX";
    int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) {
        int16_t st = host::dos_error(errno);
        temp_.clear();
        return st;
    }
    // The folder's kept names follow the temporary file, so that a folder
    // of many files is not read again for every output made in it.
    host::note_change(temp_, true);
    mode_t mode;
    if (replacing) {
        mode = old.st_mode & 07777;
        // The new file keeps the old one's owner and group, so that a
        // program running as another user keeps the access it had. Without
        // the right to give the file away the group alone may still be
        // kept; the mode is set afterwards, as a change of owner can clear
        // its set-id bits.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            int ignored = ::fchown(fd, uid_t(-1), old.st_gid);
            (void)ignored;
        }
    } else if (new_mode >= 0) {
        mode = mode_t(new_mode);
    } else {
        // The mask is read once: reading it means setting it, twice a file.
        static const mode_t mask = [] {
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }();
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (fd > INT16_MAX) {
        ::close(fd);
        ::unlink(temp_.c_str());
        host::note_change(temp_, false);
        temp_.clear();
        return kErrTooManyOpen;
    }
    handle_ = int16_t(fd);
    return kOk;
}

int16_t SafeOutput::write(const void* data, std::size_t n) {
    if (handle_ < 0) return error_ ? error_ : kErrInvalidHandle;
    if (error_) return error_;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(handle_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = host::dos_error(errno);
            return error_;
        }
        if (w == 0) {
            error_ = kErrDiskFull;
            return error_;
        }
        p += w;
        n -= std::size_t(w);
    }
    return kOk;
}

int16_t SafeOutput::finish(bool force) {
    if (finished_ && error_ == kOk) return kOk;
    if (handle_ < 0) return error_ ? error_ : kErrInvalidHandle;
    int16_t st = error_;
    if (st == kOk && force && ::fsync(handle_) != 0) st = host::dos_error(errno);
    if (::close(handle_) != 0 && st == kOk) st = host::dos_error(errno);
    handle_ = -1;
    error_ = st;
    if (st != kOk) {
        discard();
        error_ = st;
        return st;
    }
    finished_ = true;
    return kOk;
}

int16_t SafeOutput::place() {
    if (!finished_ || temp_.empty()) return error_ ? error_ : kErrInvalidHandle;
    int16_t st = kOk;
    if (exclusive_) {
        st = rename_new(temp_, target_);
    } else {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) st = host::dos_error(errno);
    }
    if (st != kOk) ::unlink(temp_.c_str());
    if (st == kOk)
        host::note_rename(temp_, target_);
    else
        host::note_change(temp_, false);
    temp_.clear();
    finished_ = false;
    error_ = st;
    return st;
}

int16_t SafeOutput::commit(bool sync_folder) {
    int16_t st = finish();
    if (st == kOk) st = place();
    if (st == kOk && sync_folder) {
        std::string dir, base;
        split_host(target_, dir, base);
        st = sync_host_dir(dir);
        error_ = st;
    }
    return st;
}

void SafeOutput::discard() {
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        host::note_change(temp_, false);
        temp_.clear();
    }
    finished_ = false;
}

int16_t syncfs(const char* path) {
    std::string p = host::translate(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? kErrPathNotFound : host::dos_error(errno);
    int16_t st = kOk;
    if (::syncfs(fd) != 0) st = host::dos_error(errno);
    ::close(fd);
    return st;
}

SafeOutput& OutputSet::add(const char* path, int new_mode, int16_t& status) {
    outs_.push_back(std::make_unique<SafeOutput>());
    status = outs_.back()->open(path, new_mode);
    return *outs_.back();
}

int16_t OutputSet::commit() {
    for (auto& o : outs_) {
        if (int16_t st = o->finish(); st != kOk) {
            discard();
            return st;
        }
    }
    int16_t first = kOk;
    std::vector<std::string> dirs;
    for (auto& o : outs_) {
        int16_t st = o->place();
        if (st != kOk && first == kOk) first = st;
        std::string dir, base;
        split_host(o->target(), dir, base);
        bool seen = false;
        for (auto& d : dirs) seen = seen || d == dir;
        if (!seen) dirs.push_back(dir);
    }
    for (auto& d : dirs) {
        int16_t st = sync_host_dir(d);
        if (st != kOk && first == kOk) first = st;
    }
    outs_.clear();
    return first;
}

void OutputSet::discard() {
    for (auto& o : outs_) o->discard();
    outs_.clear();
}

int16_t savefil(const char* path, const void* data, std::size_t n, int new_mode) {
    SafeOutput out;
    int16_t st = out.open(path, new_mode);
    if (st != kOk) return st;
    st = out.write(data, n);
    if (st != kOk) return st;
    return out.commit();
}

NewFileBatch::~NewFileBatch() { discard(); }

int16_t NewFileBatch::add(const char* path, const void* data, std::size_t n, int new_mode) {
    if (committed_) {
        status_.clear();
        placed_.clear();
        committed_ = false;
    }
    auto out = std::make_unique<SafeOutput>();
    int16_t st = out->open_new(path, new_mode);
    if (st != kOk) return st;
    std::string dir, base;
    split_host(out->target_, dir, base);
    if (st = watch(dir); st != kOk) return st;
    st = out->write(data, n);
    if (st == kOk) st = out->finish(false);
    if (st != kOk) return st;
    files_.push_back(std::move(out));
    bytes_ += n;
    return kOk;
}

int16_t NewFileBatch::watch(const std::string& dir) {
    for (auto& f : folders_)
        if (f.first == dir) return kOk;
    // Opened before the first write into it, so that syncfs reports any
    // failure to write back what the batch puts there.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return host::dos_error(errno);
    folders_.emplace_back(dir, fd);
    return kOk;
}

int16_t NewFileBatch::also_force(const char* path) {
    std::string dir, base;
    split_host(host::translate(path), dir, base);
    int16_t st = watch(dir);
    if (st == kOk) force_ = true;
    return st;
}

int16_t NewFileBatch::commit(const std::function<std::string(std::size_t)>& another) {
    std::size_t count = files_.size();
    status_.assign(count, kOk);
    placed_.assign(count, std::string());
    committed_ = true;
    // Every file's bytes to the disk at once: one write-back and one
    // journal commit for the batch instead of one per file.
    int16_t forced = kOk;
    for (auto& f : folders_) {
        if ((count == 0 && !force_) || forced != kOk) break;
        if (::syncfs(f.second) == 0) continue;
        if (errno != ENOSYS) {
            forced = host::dos_error(errno);
            break;
        }
        for (auto& out : files_) {
            int fd = ::open(out->temp_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) forced = host::dos_error(errno);
            if (fd >= 0) ::close(fd);
            if (forced != kOk) break;
        }
    }
    forced_ = forced;
    if (forced != kOk) {
        status_.assign(count, forced);
        discard();
        return forced;
    }
    int16_t first = kOk;
    std::vector<std::string> dirs;
    for (std::size_t i = 0; i < count; ++i) {
        SafeOutput& out = *files_[i];
        int16_t st = rename_new(out.temp_, out.target_);
        while (st == kErrFileExists && another) {
            std::string next = another(i);
            if (next.empty()) break;
            out.target_ = host::translate(next.c_str());
            st = rename_new(out.temp_, out.target_);
        }
        if (st != kOk) ::unlink(out.temp_.c_str());
        if (st == kOk)
            host::note_rename(out.temp_, out.target_);
        else
            host::note_change(out.temp_, false);
        out.temp_.clear();
        out.finished_ = false;
        status_[i] = st;
        if (st != kOk) {
            if (first == kOk) first = st;
            continue;
        }
        placed_[i] = out.target_;
        std::string dir, base;
        split_host(out.target_, dir, base);
        bool seen = false;
        for (auto& d : dirs) seen = seen || d == dir;
        if (!seen) dirs.push_back(dir);
    }
    for (auto& d : dirs) {
        int16_t st = sync_host_dir(d);
        if (st == kOk) continue;
        for (std::size_t i = 0; i < count; ++i)
            if (status_[i] == kOk) status_[i] = st;
        if (first == kOk) first = st;
        forced_ = st;
        break;
    }
    discard();
    return first;
}

void NewFileBatch::drop_last() {
    if (files_.empty()) return;
    files_.pop_back();  // its temporary goes with it
}

void NewFileBatch::discard() {
    files_.clear();  // each temporary not placed goes with its output
    for (auto& f : folders_) ::close(f.second);
    folders_.clear();
    bytes_ = 0;
    force_ = false;
}

void BufferedOutput::put(const void* data, std::size_t n) {
    if (status_ != kOk) return;
    auto* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
    if (buf_.size() >= kChunk) flush();
}

int16_t BufferedOutput::flush() {
    if (!buf_.empty() && status_ == kOk) status_ = file_.write(buf_.data(), buf_.size());
    buf_.clear();
    return status_;
}

int16_t BufferedOutput::commit() {
    if (flush() != kOk) {
        file_.discard();
        return status_;
    }
    return status_ = file_.commit();
}

}  // namespace dos
