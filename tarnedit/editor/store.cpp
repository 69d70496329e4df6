#include "editor/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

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

int load_text(const char* name, int tab, TextStore& into) {
    int16_t h;
    if (dos::openfil(name, dos::kReadWrite, h) != dos::kOk) return kTextNotOpened;
    std::string raw;
    char buf[4096];
    for (;;) {
        uint32_t got = 0;
        if (dos::readfil(h, sizeof buf, buf, got) != dos::kOk || got == 0) break;
        raw.append(buf, got);
    }
    dos::closefil(h);

    const int R = into.row_width();
    const int T = std::max(1, tab);
    TextStore s(R);
    int i = 0;              // column in the row being filled
    bool any = false;       // the text had any byte at all
    bool skipping = false;  // the row is full: the rest of the line is dropped
    bool ok = true;
    auto end_row = [&] {
        for (; i < R - 1 && ok; ++i) ok = s.push(' ');
        ok = ok && s.push(0);
        s.set_rows(s.rows() + 1);
        i = 0;
        skipping = false;
    };
    for (std::size_t k = 0; k < raw.size() && ok; ++k) {
        uint8_t c = uint8_t(raw[k]);
        if (c == 0x1A) break;  // Ctrl-Z ends a text file
        // Read in text mode: CR LF is one line end.
        if (c == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') continue;
        any = true;
        if (c == '\r' || c == '\n') {
            end_row();
        } else if (skipping) {
            continue;
        } else if (c == '\t') {
            int want = T - i % T, put = 0;
            for (; put < want && i < R - 1 && ok; ++put, ++i) ok = s.push(kTabByte);
            if (put < want) skipping = true;
        } else if (i < R - 1) {
            ok = s.push(c);
            ++i;
        } else {
            skipping = true;
        }
    }
    if (ok) {
        if (!any) {
            ok = s.push_blank_row();
        } else if (i > 0 || skipping) {
            end_row();
        }
    }
    if (!ok) {
        into.clear();
        return kTextNoMemory;
    }
    into.swap(s);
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

int save_text(const std::string& name, const TextStore& store, int tab, bool backup) {
    std::string bytes = saved_text(store, tab);
    // The file keeps the spelling it has on disk, and its permissions.
    std::string file = dos::host::translate(name);
    int mode = -1;
    struct stat sb;
    if (::stat(file.c_str(), &sb) == 0) mode = int(sb.st_mode & 07777);
    std::string bak;
    if (backup) {
        bak = backup_name(name);
        // X.BAK is its own backup: deleting "the backup" would delete it.
        if (dos::host::same_name(bak, name) || dos::host::translate(bak) == file) bak.clear();
    }
    if (!bak.empty()) {
        dos::delfil(bak.c_str());
        if (dos::renamfil(file.c_str(), bak.c_str()) != dos::kOk) return -1;
    }
    dos::SafeOutput out;
    int16_t st = out.open(file.c_str(), mode);
    if (st == dos::kOk) st = out.write(bytes.data(), bytes.size());
    if (st == dos::kOk) st = out.commit();
    if (st != dos::kOk) {
        out.discard();
        // Without this the user would be left with no file of that name.
        if (!bak.empty()) dos::renamfil(bak.c_str(), file.c_str());
        return -1;
    }
    return 0;
}

}  // namespace tarn::edit
