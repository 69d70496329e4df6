#include "editor/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <algorithm>
#include <new>
#include <vector>

#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"

namespace tarn::edit {

bool TextStore::reserve(int64_t bytes) {
    int64_t need = (bytes + kBlockSize - 1) / kBlockSize;
    if (need > kMaxBlocks) return false;
    while (int64_t(blocks_.size()) < need) {
        std::unique_ptr<uint8_t[]> b(new (std::nothrow) uint8_t[kBlockSize]);
        if (!b) return false;
        blocks_.push_back(std::move(b));
    }
    return true;
}

void TextStore::shrink() {
    std::size_t need = std::max<std::size_t>(1, std::size_t(end_ + kBlockSize - 1) / kBlockSize);
    while (blocks_.size() > need) blocks_.pop_back();
}

bool TextStore::push(uint8_t b) {
    if (!reserve(int64_t(end_) + 1)) return false;
    set(end_++, b);
    return true;
}

bool TextStore::push_blank_row() {
    if (!reserve(int64_t(end_) + row_width_)) return false;
    for (int i = 0; i < row_width_ - 1; ++i) set(end_++, ' ');
    set(end_++, 0);
    return true;
}

bool TextStore::open_row_after(int n) {
    if (!reserve(int64_t(end_) + row_width_)) return false;
    int32_t from = int32_t(n + 1) * row_width_;
    for (int32_t p = end_ - 1; p >= from; --p) set(p + row_width_, at(p));
    for (int i = 0; i < row_width_ - 1; ++i) set(from + i, ' ');
    set(from + row_width_ - 1, 0);
    end_ += row_width_;
    return true;
}

void TextStore::remove_row(int n) {
    int32_t to = int32_t(n) * row_width_;
    for (int32_t p = to + row_width_; p < end_; ++p) set(p - row_width_, at(p));
    end_ -= row_width_;
    shrink();
}

void TextStore::clear() {
    blocks_.clear();
    end_ = 0;
    rows_ = 0;
}

void TextStore::swap(TextStore& other) {
    std::swap(row_width_, other.row_width_);
    std::swap(end_, other.end_);
    std::swap(rows_, other.rows_);
    blocks_.swap(other.blocks_);
}

namespace {

// What the file's bytes become in the store: the rows of the lines, read as
// a DOS text (CR LF is one line end, a Ctrl-Z ends the text), with a note of
// the first thing a save could not give back.
class TextReader {
public:
    TextReader(int row_width, int tab) : s_(row_width), R_(row_width), T_(std::max(1, tab)) {}

    // Takes the next bytes.
    void feed(const uint8_t* p, std::size_t n) {
        for (std::size_t k = 0; k < n && ok_ && !done(); ++k) {
            // Anything after the Ctrl-Z would be lost by a save.
            if (ended_)
                note("Read only: data after Ctrl-Z");
            else
                take(p[k]);
        }
    }
    // The block table is full.
    bool full() const { return !ok_; }
    // The text ended at a Ctrl-Z and what is after it no longer matters.
    bool done() const { return ended_ && !why_.empty(); }
    // After the last byte; false when the store is full.
    bool finish() {
        if (ok_) {
            if (!any_)
                ok_ = s_.push_blank_row();
            else if (i_ > 0 || skipping_)
                end_row();
        }
        return ok_;
    }
    TextStore& store() { return s_; }
    const std::string& why() const { return why_; }

private:
    void note(const std::string& why) {
        if (why_.empty()) why_ = why;
    }
    std::string on_line(const char* what) const {
        return std::string("Read only: ") + what + " on line " + std::to_string(line_);
    }
    void end_row() {
        for (; i_ < R_ - 1 && ok_; ++i_) ok_ = s_.push(' ');
        ok_ = ok_ && s_.push(0);
        s_.set_rows(s_.rows() + 1);
        i_ = 0;
        skipping_ = false;
        ++line_;
    }
    void too_long() {
        skipping_ = true;
        note(on_line("line too long"));
    }
    void take(uint8_t c) {
        bool after_cr = after_cr_;
        after_cr_ = false;
        if (c == 0x1A) {
            ended_ = true;
            return;
        }
        if (c == '\n' && after_cr) return;  // the LF of a CR LF pair
        any_ = true;
        if (c == '\r' || c == '\n') {
            end_row();
            after_cr_ = c == '\r';
        } else if (skipping_) {
        } else if (c == '\t') {
            int want = T_ - i_ % T_, put = 0;
            for (; put < want && i_ < R_ - 1 && ok_; ++put, ++i_) ok_ = s_.push(kTabByte);
            if (put < want) too_long();
        } else if (i_ < R_ - 1) {
            // A NUL would end the row when saved.
            if (c == 0) note(on_line("NUL byte"));
            ok_ = s_.push(c);
            ++i_;
        } else {
            too_long();
        }
    }

    TextStore s_;
    const int R_, T_;
    int i_ = 0;              // column in the row being filled
    int line_ = 1;           // the line of the file being read
    bool any_ = false;       // the text had any byte at all
    bool skipping_ = false;  // the row is full: the rest of the line is dropped
    bool after_cr_ = false;
    bool ended_ = false;     // a Ctrl-Z was read
    bool ok_ = true;
    std::string why_;
};

// The longest file a store of rows of width R can hold unchanged: every row
// full and ended by CR LF, and a closing Ctrl-Z.
int64_t longest_text(int R) {
    int64_t rows = int64_t(kMaxBlocks) * kBlockSize / R;
    return rows * (R - 1 + 2) + 1;
}

// Whether this process may replace the file at the host path: write access
// to the file, and to its folder for the temporary and the rename. A file
// nobody may write (mode 444) is kept so even from root.
bool can_replace(const std::string& path, const struct stat& sb) {
    std::string file = path;
    char buf[PATH_MAX];
    if (const char* real = ::realpath(path.c_str(), buf)) file = real;
    std::string dir = ".";
    if (auto slash = file.rfind('/'); slash != std::string::npos)
        dir = slash == 0 ? "/" : file.substr(0, slash);
    return (sb.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

int load_text(const char* name, int tab, TextStore& into, std::string* read_only) {
    std::string path = dos::host::translate(name);
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0) {
        int err = errno;
        // A link that leads nowhere is there all the same.
        struct stat lb;
        if (err == ENOTDIR || (err == ENOENT && ::lstat(path.c_str(), &lb) != 0))
            return kTextMissing;
        return kTextUnreadable;
    }
    // A pipe would wait for a writer, a device never end.
    if (!S_ISREG(sb.st_mode)) return kTextNotRegular;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return kTextUnreadable;
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        return kTextNotRegular;
    }
    const int R = into.row_width();
    const int64_t limit = longest_text(R);
    TextReader text(R, tab);
    bool fits = sb.st_size <= limit;
    int64_t total = 0;
    std::vector<uint8_t> buf(64 * 1024);
    while (fits && !text.done()) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A text read in part would be saved in part.
            ::close(fd);
            return kTextUnreadable;
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the limit too.
        total += n;
        if (total > limit) fits = false;
        text.feed(buf.data(), std::size_t(n));
        if (text.full()) fits = false;
    }
    ::close(fd);
    if (!fits || !text.finish()) {
        into.clear();
        return kTextNoMemory;
    }
    if (read_only) {
        *read_only = text.why();
        if (read_only->empty() && !can_replace(path, sb)) *read_only = "Read only: cannot be written";
    }
    into.swap(text.store());
    return kTextOk;
}

std::string saved_text(const TextStore& store, int tab) {
    const int T = std::max(1, tab);
    std::string out, line;
    std::size_t trailing = 0;  // spaces since the last byte that was not one
    int run = 0;               // tab bytes so far in the current run
    for (int32_t p = 0; p < store.end(); ++p) {
        uint8_t b = store.at(p);
        if (b == 0) {
            line.resize(line.size() - trailing);
            out += line;
            out += "\r\n";
            line.clear();
            trailing = 0;
            run = 0;
        } else if (b == ' ') {
            line += ' ';
            ++trailing;
            run = 0;
        } else if (b == kTabByte) {
            // The first byte of every group of T in a run stands for a tab.
            if (run % T == 0) {
                line += '\t';
                trailing = 0;
            }
            ++run;
        } else {
            // Written in text mode: a line feed becomes CR LF.
            if (b == '\n') line += '\r';
            line += char(b);
            trailing = 0;
            run = 0;
        }
    }
    return out;
}

std::string backup_name(const std::string& name) {
    std::size_t dot = name.find('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".bak";
}

namespace {

// Copies the file at the host path from to the backup name bak (through
// SafeOutput, so an old backup is replaced only by a whole copy), with the
// file's mode and, where this process may give them, its owner and group.
int16_t copy_to_backup(const std::string& from, const std::string& bak) {
    int in = ::open(from.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return dos::host::dos_error(errno);
    struct stat sb;
    int16_t st = ::fstat(in, &sb) == 0 ? dos::kOk : dos::host::dos_error(errno);
    dos::SafeOutput out;
    if (st == dos::kOk) st = out.open(bak.c_str());
    if (st == dos::kOk) {
        if (::fchown(out.handle(), sb.st_uid, sb.st_gid) != 0) {
            int ignored = ::fchown(out.handle(), uid_t(-1), sb.st_gid);
            (void)ignored;
        }
        ::fchmod(out.handle(), sb.st_mode & 07777);
    }
    std::vector<char> buf(64 * 1024);
    while (st == dos::kOk) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) st = dos::host::dos_error(errno);
        if (n <= 0) break;
        st = out.write(buf.data(), std::size_t(n));
    }
    ::close(in);
    if (st == dos::kOk) st = out.commit();
    return st;
}

}  // namespace

int save_text(const std::string& name, const TextStore& store, int tab, bool backup) {
    std::string bytes = saved_text(store, tab);
    std::string file = dos::host::translate(name);
    // A name Alt-R gave may be a device, a folder or a file kept from
    // writing: such a file is never replaced.
    struct stat old;
    if (::stat(file.c_str(), &old) == 0 && (!S_ISREG(old.st_mode) || !can_replace(file, old)))
        return -1;
    std::string bak;
    if (backup) {
        bak = backup_name(name);
        // X.BAK is its own backup: copying "the backup" over it would be
        // pointless, and the text saved goes there anyway.
        if (dos::host::same_name(bak, name) || dos::host::translate(bak) == file) bak.clear();
    }
    // The new text first goes whole to a temporary beside the file (the
    // file a link points to); the file itself is never missing, and only
    // the rename at the end replaces it, keeping its mode, owner and group.
    dos::SafeOutput out;
    int16_t st = out.open(file.c_str());
    if (st == dos::kOk) st = out.write(bytes.data(), bytes.size());
    // The old text is kept as the backup before anything replaces it.
    struct stat sb;
    if (st == dos::kOk && !bak.empty() && ::stat(out.target().c_str(), &sb) == 0 &&
        out.target() != dos::host::translate(bak))
        st = copy_to_backup(out.target(), bak);
    if (st == dos::kOk) st = out.commit();
    if (st != dos::kOk) {
        out.discard();
        return -1;
    }
    return 0;
}

}  // namespace tarn::edit
