// Text-mode file streams, as DOS C programs had them: reading turns CR LF
// into LF and stops at a Ctrl-Z; writing turns every LF into CR LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace dos {

class TextReader {
public:
    TextReader() = default;
    ~TextReader() { close(); }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Status 0, or the DOS code of the failure to open.
    int16_t open(const char* path);
    bool is_open() const { return f_ != nullptr; }

    // Reads what one fgets of a buffer of n bytes reads: at most n - 1
    // characters, up to and including a line end (LF). buf is always
    // terminated. False at the end of the text with nothing read.
    bool gets(char* buf, int n);

    // Reads a whole line without its line end, however long. False at the end.
    bool getline(std::string& line);

    void close();

    // True when the text ended because a read failed, not at its end.
    bool failed() const { return failed_; }

private:
    int getc();
    std::FILE* f_ = nullptr;
    bool ended_ = false;
    bool failed_ = false;
};

class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter() { close(); }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Creates (or truncates) the file, or with append set opens it for
    // appending, creating it when missing. Status 0 or the DOS code.
    int16_t open(const char* path, bool append);
    bool is_open() const { return f_ != nullptr; }

    // Writes text, every LF stored as CR LF. Status 0, or the code of the
    // first failure; a failed stream writes nothing more.
    int16_t put(std::string_view text);
    // Writes bytes as they are.
    int16_t put_raw(std::string_view bytes);

    // Closes the stream. Status 0 only when every byte reached the file.
    int16_t close();

private:
    std::FILE* f_ = nullptr;
    int16_t error_ = 0;
};

}  // namespace dos
