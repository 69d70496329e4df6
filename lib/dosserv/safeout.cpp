#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"

namespace dos {

SafeOutput::~SafeOutput() { discard(); }

int16_t SafeOutput::open(const char* path, int new_mode) {
    discard();
    error_ = 0;
    target_ = host::translate(path);
    std::string dir = ".";
    std::string base = target_;
    if (auto slash = target_.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : target_.substr(0, slash);
        base = target_.substr(slash + 1);
    }
    struct stat ds;
    if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) return kErrPathNotFound;
    struct stat old;
    if (::stat(target_.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) return kErrAccessDenied;
    // The temporary file sits beside the target, so that the final rename
    // stays within one file system.
    temp_ = dir + "/." + base + ".XXXXXX";
    int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        int16_t st = host::dos_error(errno);
        temp_.clear();
        return st;
    }
    mode_t mode;
    bool replacing = ::stat(target_.c_str(), &old) == 0;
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
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (fd > INT16_MAX) {
        ::close(fd);
        ::unlink(temp_.c_str());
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
        p += w;
        n -= std::size_t(w);
    }
    return kOk;
}

int16_t SafeOutput::commit() {
    if (handle_ < 0) return error_ ? error_ : kErrInvalidHandle;
    int16_t st = error_;
    if (::close(handle_) != 0 && st == 0) st = host::dos_error(errno);
    handle_ = -1;
    if (st == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) st = host::dos_error(errno);
    if (st == 0) host::note_change(target_, true);
    if (st != 0) ::unlink(temp_.c_str());
    temp_.clear();
    error_ = st;
    return st;
}

void SafeOutput::discard() {
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

int16_t savefil(const char* path, const void* data, std::size_t n, int new_mode) {
    SafeOutput out;
    int16_t st = out.open(path, new_mode);
    if (st != kOk) return st;
    st = out.write(data, n);
    if (st != kOk) return st;
    return out.commit();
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
