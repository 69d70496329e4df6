// The keyword compilers' line reader; the text helpers they use come with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/text.h"

namespace tarn {
struct Window;
}

namespace tarn::edit {

// Reads the compilers' lines: what one read of at most 199 characters gives
// (a longer line's rest is the next line), cut at the first semicolon, line
// feed or carriage return, then cleaned with strfilt(flags).
class KeywordLines {
public:
    explicit KeywordLines(unsigned filter) : filter_(filter) {}
    int16_t open(const char* path);
    bool next(std::string& cleaned);
    int count() const { return count_; }
    // True when the text ended at a failed read rather than at its end.
    bool failed() const;

private:
    unsigned filter_;
    int count_ = 0;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Reads a keyword file line by line, showing "Reading line %d" on text row
// 1 of the compiler's window w, and hands each cleaned line to act, which
// returns false to stop. Returns the number of the last line read. status
// (when given) gets 0, or the code of a failure to open or read the file: a
// text that could not be read whole must not be compiled.
int read_keyword_lines(const char* file, unsigned filter, Window* w,
                       const std::function<bool(const std::string&)>& act,
                       int16_t* status = nullptr);

// Tells a failure of the compile in its window w (printf-style) and waits
// for a key.
void tell_in_window(Window* w, const char* format, ...);

// The text from position k on, empty when the line is shorter.
inline std::string value_at(const std::string& line, std::size_t k) {
    return k < line.size() ? line.substr(k) : std::string();
}

}  // namespace tarn::edit
