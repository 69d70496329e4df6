// crunch command infile outfile
//   E[F|D|S][4]  compress (method 0, or 1-3 by the letter; 4: 4 096-byte dictionary)
//   D            expand
//
// Success is silent, with exit status 0; so are the calls that do nothing
// (an unknown command, a missing argument), and a file that cannot be
// opened keeps status 0 but is told on standard error.
// A run that fails after opening its files says why on standard error, exits
// non-zero and leaves the output as it was: the result is written under a
// temporary name beside the output and renamed into place only when
// complete. CRUNCH_THREADS sets the number of threads of the match search
// (default: the processors available).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "codec.h"
#include "usage.h"
#include "util/program.h"

namespace {

const char* g_name = "crunch";

int fail(int status, const char* what, const char* file) {
    std::fprintf(stderr, "%s: %s: %s\n", g_name, file, what);
    return status;
}

int thread_count() {
    if (const char* v = std::getenv("CRUNCH_THREADS")) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (end != v && *end == 0 && n >= 1) return int(std::min(n, 64L));
    }
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The folder part of a path ("" for a bare name), with its slash.
std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Forces a folder's entries to the disk.
bool sync_folder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

// Removes the temporaries ".crunch-PID-XXXXXX" of runs that no longer run
// from a folder, telling each.
void sweep_temporaries(const std::string& folder) {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    bool removed = false;
    while (struct dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (std::strncmp(n, ".crunch-", 8) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(n + 8, &end, 10);
        if (end == n + 8 || *end != '-' || std::strlen(end + 1) != 6 || pid <= 0) continue;
        if (pid == long(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        std::string path = folder + n;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) {
            removed = true;
            std::fprintf(stderr, "%s: removed %s, left by a run cut short\n", g_name, path.c_str());
        }
    }
    ::closedir(d);
    if (removed) sync_folder(folder);
}

// The output file. A regular file (or a new name) is written under a
// temporary name in its folder and renamed over it at commit, keeping the
// old file's mode, owner and group; anything else (a device, a pipe) is
// written directly.
class Output {
public:
    // False when the output cannot be opened.
    bool open(const char* name) {
        std::string target = name;
        struct stat st {};
        bool exists = ::stat(name, &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // A device, a pipe, or a name that stands for an open descriptor
        // (/dev/stdout onto a redirected file): written where it is.
        bool special = std::strncmp(name, "/dev/", 5) == 0 || std::strncmp(name, "/proc/", 6) == 0;
        if (exists && (!S_ISREG(st.st_mode) || special)) {
            file_ = std::fopen(name, "wb");  // a device or an open descriptor, not a file
            return file_ != nullptr;
        }
        if (exists) {
            // Through a symbolic link: replace the file it names.
            if (char* real = ::realpath(name, nullptr)) {
                target = real;
                std::free(real);
            }
        }
        std::string folder = folder_of(target);
        sweep_temporaries(folder);
        // The process number in the name tells a later run whether its
        // owner still runs.
        tmp_ = folder + ".crunch-" + std::to_string(::getpid()) + "-XXXXXX";
        int fd = ::mkstemp(tmp_.data());
        if (fd < 0) {
            int e = errno;
            std::fprintf(stderr, "%s: %s: cannot create a temporary file beside it: %s: nothing done\n", g_name,
                         name, std::strerror(e));
            tmp_.clear();
            errno = 0;  // told
            return false;
        }
        if (exists) {
            ::fchmod(fd, st.st_mode & 07777);
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Only the owner's own groups can be kept: keep the mode.
            }
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
        target_ = target;
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            discard();
            return false;
        }
        return true;
    }
    std::FILE* file() const { return file_; }
    // Closes and puts the result in place, forced to the disk before and
    // after the rename; false (errno set) on failure.
    bool commit() {
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
        if (ok && !tmp_.empty() && ::fsync(::fileno(file_)) != 0) ok = false;
        int e = errno;
        if (std::fclose(file_) != 0) ok = false;
        else errno = e;
        file_ = nullptr;
        if (ok && !tmp_.empty() && std::rename(tmp_.c_str(), target_.c_str()) != 0) ok = false;
        if (ok && !tmp_.empty()) {
            tmp_.clear();
            if (!sync_folder(folder_of(target_))) return false;
        }
        return ok;
    }
    // Drops the result: the old output stays as it was.
    void discard() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (!tmp_.empty()) std::remove(tmp_.c_str());
        tmp_.clear();
    }
    ~Output() { discard(); }

private:
    std::FILE* file_ = nullptr;
    std::string tmp_, target_;
};

int run(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "crunch", crunch::kHelp)) return 0;
    if (argc < 4) return 0;
    char c = argv[1][0];
    bool pack = c == 'E' || c == 'e';
    if (!pack && c != 'D' && c != 'd') return 0;
    const char* in_name = argv[2];
    const char* out_name = argv[3];
    std::FILE* in = std::fopen(in_name, "rb");
    if (!in) {
        int e = errno;
        std::fprintf(stderr, "%s: %s: cannot open: %s: nothing done\n", g_name, in_name, std::strerror(e));
        return 0;
    }
    struct stat ist {}, ost {};
    if (::fstat(::fileno(in), &ist) == 0 && ::stat(out_name, &ost) == 0 && ist.st_dev == ost.st_dev &&
        ist.st_ino == ost.st_ino) {
        std::fclose(in);
        std::fprintf(stderr, "%s: %s and %s are the same file: nothing done\n", g_name, in_name, out_name);
        return 1;
    }
    long size = 0;
    if (pack) {
        if (std::fseek(in, 0, SEEK_END) != 0 || (size = std::ftell(in)) < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
            std::fclose(in);
            return fail(1, "its size cannot be taken (not a regular file?): nothing done", in_name);
        }
        // The header holds 30 bits of size: a larger file cannot be stored.
        if (size >= (1L << 30)) {
            std::fclose(in);
            return fail(1, "1 GiB or more cannot be compressed: nothing done", in_name);
        }
    }
    Output out;
    if (!out.open(out_name)) {
        int e = errno;
        std::fclose(in);
        if (e) std::fprintf(stderr, "%s: %s: cannot open: %s: nothing done\n", g_name, out_name, std::strerror(e));
        return 0;
    }
    static char inbuf[1 << 16], outbuf[1 << 16];
    if (pack) {
        std::setvbuf(in, inbuf, _IOFBF, sizeof inbuf);
        std::setvbuf(out.file(), outbuf, _IOFBF, sizeof outbuf);
    } else {
        // Expansion reads in 64 KiB pieces and writes from its window in
        // pieces as large: straight into and out of its own buffers, with no
        // copy through (and no memory touched for) the streams' own.
        std::setvbuf(in, nullptr, _IONBF, 0);
        std::setvbuf(out.file(), nullptr, _IONBF, 0);
    }
    crunch::FileSource src(in);
    crunch::FileSink dst(out.file());
    crunch::Result r;
    if (pack) {
        int method = 0;
        switch (argv[1][1]) {
            case 'F': case 'f': method = 1; break;
            case 'D': case 'd': method = 2; break;
            case 'S': case 's': method = 3; break;
            default: break;
        }
        int dictbits = method > 0 && argv[1][1] && argv[1][2] == '4' ? 12 : 13;
        r = crunch::compress(src, uint32_t(size), dst, method, dictbits, thread_count());
    } else {
        r = crunch::expand(src, dst);
    }
    bool read_error = std::ferror(in) != 0;
    std::fclose(in);
    switch (r) {
        case crunch::Result::Ok: break;
        case crunch::Result::ShortInput:
            return fail(1, read_error ? "read error: nothing written" : "ended before its stated size (changed while read?): nothing written", in_name);
        case crunch::Result::BadLengths:
            return fail(2, "damaged code table: nothing written", in_name);
        case crunch::Result::Truncated:
            return fail(2, read_error ? "read error: nothing written" : "the compressed data ends early (cut or damaged): nothing written", in_name);
        case crunch::Result::TooLarge:
            return fail(1, "1 GiB or more cannot be compressed: nothing done", in_name);
    }
    if (dst.failed || !out.commit()) {
        int e = errno;
        std::fprintf(stderr, "%s: %s: cannot write: %s\n", g_name, out_name, std::strerror(e));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG (told, the temporary
    // removed) instead of the signal killing the run.
    ::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory: nothing written\n", g_name);
        return 1;
    }
}
