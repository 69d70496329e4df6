// File handle services over POSIX descriptors. The DOS handle is the
// descriptor number itself.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>
#include <utility>

#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"

namespace dos {

namespace {

// A handle must fit the 16-bit word the programs keep it in.
int16_t take_fd(int fd, int16_t& handle) {
    if (fd > INT16_MAX) {
        ::close(fd);
        handle = kErrTooManyOpen;
        return kErrTooManyOpen;
    }
    handle = int16_t(fd);
    return kOk;
}

int16_t create(const char* path, int attr, int extra, int16_t& handle) {
    std::string hp = host::translate(path);
    mode_t mode = (attr & kAttrReadOnly) ? 0444 : 0666;
    int fd = ::open(hp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | extra, mode);
    if (fd < 0) {
        int16_t st = host::path_error(hp, errno);
        handle = st;
        return st;
    }
    host::note_change(hp, true);
    return take_fd(fd, handle);
}

}  // namespace

int16_t openfil(const char* path, int mode, int16_t& handle) {
    if (mode < 0 || mode > 3) return kRefused;
    if (mode == 3) {
        handle = kErrInvalidAccess;
        return kErrInvalidAccess;
    }
    static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    std::string hp = host::translate(path);
    int fd = ::open(hp.c_str(), flags[mode] | O_CLOEXEC);
    if (fd < 0) {
        int16_t st = host::path_error(hp, errno);
        handle = st;
        return st;
    }
    // DOS opens no directory as a file; opened for writing one is refused
    // by the open itself (EISDIR, status 5 as well).
    struct stat sb;
    if (mode == kRead && ::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {
        ::close(fd);
        handle = kErrAccessDenied;
        return kErrAccessDenied;
    }
    return take_fd(fd, handle);
}

int16_t creatfil(const char* path, int attr, int16_t& handle) {
    return create(path, attr, O_TRUNC, handle);
}

int16_t creatnew(const char* path, int attr, int16_t& handle) {
    return create(path, attr, O_EXCL, handle);
}

namespace {

// Reads up to count bytes, at the file's position (offset < 0) or at offset,
// until the count or the end is reached. An error after some bytes ends the
// read with what was read; an error before any is the status, in got too.
int16_t read_upto(int16_t handle, off_t offset, uint32_t count, void* buf, uint32_t& got) {
    uint32_t total = 0;
    auto* p = static_cast<char*>(buf);
    while (total < count) {
        ssize_t n = offset < 0 ? ::read(handle, p + total, count - total)
                               : ::pread(handle, p + total, count - total, offset + off_t(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (total > 0) break;
            int16_t st = host::dos_error(errno);
            got = uint32_t(st);
            return st;
        }
        if (n == 0) break;
        total += uint32_t(n);
    }
    got = total;
    return kOk;
}

}  // namespace

int16_t readfil(int16_t handle, uint32_t count, void* buf, uint32_t& got) {
    return read_upto(handle, -1, count, buf, got);
}

int16_t writefil(int16_t handle, uint32_t count, const void* buf, uint32_t& put) {
    if (count == 0) {
        // DOS cuts the file at the current position on a write of no bytes.
        off_t at = ::lseek(handle, 0, SEEK_CUR);
        if (at < 0 || ::ftruncate(handle, at) != 0) {
            int16_t st = host::dos_error(errno);
            put = uint32_t(st);
            return st;
        }
        put = 0;
        return kOk;
    }
    uint32_t total = 0;
    auto* p = static_cast<const char*>(buf);
    while (total < count) {
        ssize_t n = ::write(handle, p + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Some of the bytes went out: DOS reports the short count.
            if (total > 0) break;
            int16_t st = host::dos_error(errno);
            put = uint32_t(st);
            return st;
        }
        total += uint32_t(n);
    }
    put = total;
    return kOk;
}

int16_t writeall(int16_t handle, uint32_t count, const void* buf) {
    uint32_t put = 0;
    int16_t st = writefil(handle, count, buf, put);
    if (st == kOk && put != count) st = kErrDiskFull;
    return st;
}

int16_t seekfil(int16_t handle, int method, int32_t offset, int32_t& pos) {
    if (method < 0 || method > 3) return kRefused;
    if (method == 3) {
        pos = kErrInvalidFunction;
        return kErrInvalidFunction;
    }
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t r = ::lseek(handle, offset, whence[method]);
    if (r < 0) {
        int16_t st = host::dos_error(errno);
        pos = st;
        return st;
    }
    pos = r > INT32_MAX ? INT32_MAX : int32_t(r);
    return kOk;
}

int16_t readat(int16_t handle, int32_t offset, uint32_t count, void* buf, uint32_t& got) {
    if (offset < 0) {
        got = uint32_t(kErrInvalidFunction);
        return kErrInvalidFunction;
    }
    return read_upto(handle, off_t(offset), count, buf, got);
}

int16_t writeat(int16_t handle, int32_t offset, uint32_t count, const void* buf) {
    if (offset < 0) return kErrInvalidFunction;
    uint32_t total = 0;
    auto* p = static_cast<const char*>(buf);
    while (total < count) {
        ssize_t n = ::pwrite(handle, p + total, count - total, off_t(offset) + total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return total > 0 ? kErrDiskFull : host::dos_error(errno);
        }
        if (n == 0) return kErrDiskFull;
        total += uint32_t(n);
    }
    return kOk;
}

int16_t closefil(int16_t handle) {
    if (handle < 0 || ::close(handle) != 0) return kErrInvalidHandle;
    return kOk;
}

int16_t getftime(int16_t handle, uint16_t& date, uint16_t& time) {
    struct stat sb;
    if (::fstat(handle, &sb) != 0) return host::dos_error(errno);
    std::tm tm{};
    time_t t = sb.st_mtime;
    localtime_r(&t, &tm);
    date = pack_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    time = pack_time(tm.tm_hour, tm.tm_min, tm.tm_sec);
    return kOk;
}

int16_t setftime(int16_t handle, uint16_t date, uint16_t time) {
    int y, mo, d, h, mi, s;
    unpack_date(date, y, mo, d);
    unpack_time(time, h, mi, s);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    time_t t = std::mktime(&tm);
    if (t == time_t(-1)) return kErrInvalidFunction;
    struct timespec ts[2];
    ts[0].tv_sec = t;
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    if (::futimens(handle, ts) != 0) return host::dos_error(errno);
    return kOk;
}

int16_t delfil(const char* path) {
    std::string hp = host::translate(path);
    // The unlink tells all a look first would: a missing entry (ENOENT), a
    // folder (EISDIR; status 5 as for any refusal).
    if (::unlink(hp.c_str()) != 0) return host::path_error(hp, errno);
    host::note_change(hp, false);
    return kOk;
}

int16_t renamfil(const char* oldpath, const char* newpath) {
    std::string from = host::translate(oldpath);
    std::string to = host::translate(newpath);
    struct stat a, b;
    if (::lstat(from.c_str(), &a) != 0) return host::path_error(from, errno);
    if (::lstat(to.c_str(), &b) == 0) {
        // The new name is taken. Only a change of letter case of the file
        // itself is let through, as DOS allows it.
        if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return kErrAccessDenied;
        std::string_view folder, last;
        host::split_last(newpath, folder, last);
        std::string literal = host::translate(folder.empty() ? std::string_view(".") : folder);
        literal += '/';
        literal += last;
        if (::rename(from.c_str(), literal.c_str()) != 0) return host::dos_error(errno);
        host::note_change(from, false);
        host::note_change(literal, true);
        return kOk;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        host::note_change(from, false);
        host::note_change(to, true);
        return kOk;
    }
    int err = errno;
    if (err == EEXIST) return kErrAccessDenied;
    if (err != EINVAL && err != ENOSYS) return host::path_error(to, err);
    // A file system without the no-replace rename: link and unlink never
    // replace either.
    if (S_ISDIR(a.st_mode)) return kErrAccessDenied;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? kErrAccessDenied : host::dos_error(errno);
    if (::unlink(from.c_str()) != 0) {
        int e = errno;
        ::unlink(to.c_str());
        return host::dos_error(e);
    }
    host::note_change(from, false);
    host::note_change(to, true);
    return kOk;
}

int16_t readall(const char* path, std::string& out) {
    int16_t fd;
    int16_t st = openfil(path, kRead, fd);
    if (st != kOk) return st;
    out.clear();
    // Read until a read gives nothing: one call per piece and one more,
    // where pieces read through readfil would take another one each.
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            st = host::dos_error(errno);
            break;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    closefil(fd);
    return st;
}

ScannedFiles::ScannedFiles(std::string folder) : folder_(std::move(folder)) {
    host_ = host::translate(folder_.empty() ? std::string_view(".") : std::string_view(folder_));
    while (host_.size() > 1 && host_.back() == '/') host_.pop_back();
    fd_ = ::open(host_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ScannedFiles::~ScannedFiles() {
    finish();
    if (fd_ >= 0) ::close(fd_);
}

void ScannedFiles::finish() {
    if (gone_.empty()) return;
    host::note_removed(host_, gone_);
    gone_.clear();
}

int16_t ScannedFiles::readall(const std::string& name, std::string& out) {
    int fd = fd_ < 0 ? -1 : ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (fd_ >= 0 && errno != ENOENT) return host::path_error(host_ + "/" + name, errno);
        finish();
        return dos::readall((folder_ + name).c_str(), out);
    }
    out.clear();
    int16_t st = kOk;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A folder is no file to read (as openfil refuses it).
            st = errno == EISDIR ? kErrAccessDenied : host::dos_error(errno);
            break;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return st;
}

int16_t ScannedFiles::delfil(const std::string& name) {
    if (fd_ >= 0) {
        if (::unlinkat(fd_, name.c_str(), 0) == 0) {
            gone_.push_back(name);
            return kOk;
        }
        if (errno != ENOENT) return host::path_error(host_ + "/" + name, errno);
    }
    finish();
    return dos::delfil((folder_ + name).c_str());
}

int16_t readat(const char* path, int32_t off, void* data, uint32_t n, uint32_t& got) {
    got = 0;
    int16_t fd;
    int16_t st = openfil(path, kRead, fd);
    if (st != kOk) return st;
    int32_t pos;
    uint32_t count = 0;
    st = seekfil(fd, kFromStart, off, pos);
    if (st == kOk) st = readfil(fd, n, data, count);
    if (st == kOk) got = count;
    closefil(fd);
    return st;
}

int16_t writeat(const char* path, int32_t off, const void* data, uint32_t n) {
    int16_t fd;
    int16_t st = openfil(path, kReadWrite, fd);
    if (st != kOk) return st;
    int32_t pos;
    st = seekfil(fd, kFromStart, off, pos);
    if (st == kOk) st = writeall(fd, n, data);
    int16_t cst = closefil(fd);
    return st != kOk ? st : cst;
}

int16_t writenew(const char* path, const void* data, uint32_t n, bool sync_folder) {
    SafeOutput out;
    int16_t st = out.open_new(path);
    if (st != kOk) return st;
    st = out.write(data, n);
    if (st == kOk) st = out.finish();
    if (st == kOk) st = out.place();
    if (st != kOk || !sync_folder) return st;
    // A name the disk may not keep is taken back: the caller hears of a
    // failure and must find no file.
    st = syncdir(path);
    if (st != kOk) delfil(path);
    return st;
}

int16_t cutfil(int16_t handle, int32_t length) {
    int32_t pos;
    uint32_t put;
    int16_t st = seekfil(handle, kFromStart, length, pos);
    if (st == kOk) st = writefil(handle, 0, "", put);
    return st;
}

int16_t cutfil(const char* path, int32_t length) {
    int16_t fd;
    int16_t st = openfil(path, kWrite, fd);
    if (st != kOk) return st;
    st = cutfil(fd, length);
    int16_t cst = closefil(fd);
    return st != kOk ? st : cst;
}

}  // namespace dos
