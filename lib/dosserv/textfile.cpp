#include "dosserv/textfile.h"

#include <cerrno>

#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"

namespace dos {

int16_t TextReader::open(const char* path) {
    close();
    std::string hp = host::translate(path);
    f_ = std::fopen(hp.c_str(), "rbe");
    if (!f_) return host::path_error(hp, errno);
    ended_ = false;
    failed_ = false;
    return kOk;
}

int TextReader::getc() {
    if (ended_) return EOF;
    int c = std::getc(f_);
    if (c == 0x1A) c = EOF;  // Ctrl-Z ends the text
    if (c == '\r') {
        int d = std::getc(f_);
        if (d == '\n') return '\n';
        if (d != EOF) std::ungetc(d, f_);
    }
    if (c == EOF) {
        ended_ = true;
        if (std::ferror(f_)) failed_ = true;
    }
    return c;
}

bool TextReader::gets(char* buf, int n) {
    if (!f_ || n < 1) return false;
    int i = 0;
    while (i < n - 1) {
        int c = getc();
        if (c == EOF) break;
        buf[i++] = char(c);
        if (c == '\n') break;
    }
    buf[i] = '\0';
    return i > 0;
}

bool TextReader::getline(std::string& line) {
    line.clear();
    if (!f_) return false;
    bool any = false;
    for (;;) {
        int c = getc();
        if (c == EOF) return any;
        any = true;
        if (c == '\n') return true;
        line += char(c);
    }
}

void TextReader::close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
}

int16_t TextWriter::open(const char* path, bool append) {
    close();
    std::string hp = host::translate(path);
    f_ = std::fopen(hp.c_str(), append ? "abe" : "wbe");
    error_ = 0;
    if (!f_) return host::path_error(hp, errno);
    host::note_change(hp, true);
    return kOk;
}

int16_t TextWriter::put_raw(std::string_view bytes) {
    if (!f_) return error_ ? error_ : kErrInvalidHandle;
    if (error_) return error_;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size())
        error_ = host::dos_error(errno ? errno : ENOSPC);
    return error_;
}

int16_t TextWriter::put(std::string_view text) {
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t lf = text.find('\n', from);
        if (lf == std::string_view::npos) return put_raw(text.substr(from));
        if (int16_t st = put_raw(text.substr(from, lf - from)); st) return st;
        if (int16_t st = put_raw("\r\n"); st) return st;
        from = lf + 1;
    }
    return error_;
}

int16_t TextWriter::close() {
    if (!f_) return error_;
    errno = 0;
    if (std::fflush(f_) != 0 && !error_) error_ = host::dos_error(errno ? errno : ENOSPC);
    if (std::fclose(f_) != 0 && !error_) error_ = host::dos_error(errno ? errno : EIO);
    f_ = nullptr;
    return error_;
}

}  // namespace dos
