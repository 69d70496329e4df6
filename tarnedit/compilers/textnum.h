// Small text helpers shared by the keyword compilers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarn {
struct Window;
}

namespace tarn::edit {

// The decimal number at the start of a text: blanks and tabs skipped, an
// optional sign, digits up to the first other character; 0 without digits.
// Wraps like the 32-bit arithmetic it stands for.
int32_t leading_number(std::string_view s);

// Reads the compilers' lines: what one read of at most 199 characters gives
// (a longer line's rest is the next line), cut at the first semicolon, line
// feed or carriage return, then cleaned with strfilt(flags).
class KeywordLines {
public:
    explicit KeywordLines(unsigned filter) : filter_(filter) {}
    int16_t open(const char* path);
    bool next(std::string& cleaned);
    int count() const { return count_; }

private:
    unsigned filter_;
    int count_ = 0;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Reads a keyword file line by line, showing "Reading line %d" on text row
// 1 of the compiler's window w, and hands each cleaned line to act, which
// returns false to stop. Returns the number of the last line read.
int read_keyword_lines(const char* file, unsigned filter, Window* w,
                       const std::function<bool(const std::string&)>& act);

// A case-blind comparison of the first n characters of line with keyword,
// where the keyword counts as ending in NULs (so n beyond its length means the
// line must end right after it).
bool keyword_matches(const std::string& line, const char* keyword, std::size_t n);

// The text from position k on, empty when the line is shorter.
inline std::string value_at(const std::string& line, std::size_t k) {
    return k < line.size() ? line.substr(k) : std::string();
}

}  // namespace tarn::edit
