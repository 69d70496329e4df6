// The suite's text helpers: ASCII letter case, comparisons that ignore it,
// and the decimal number at the start of a text. Letter case here is ASCII
// only, whatever the locale: the stored files are DOS code page text, whose
// upper half no case rule of the host applies to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn::text {

// a-z to A-Z (and A-Z to a-z); every other code, key codes included, stays.
constexpr int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
constexpr int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr char upper(char c) { return char(upper(int(uint8_t(c)))); }
constexpr char lower(char c) { return char(lower(int(uint8_t(c)))); }

// A copy with a-z made upper or lower case.
std::string uppered(std::string_view s);
std::string lowered(std::string_view s);

// True when a and b are the same text ignoring letter case.
bool equal_blind(std::string_view a, std::string_view b);
// True when text begins with prefix, ignoring letter case.
bool begins_blind(std::string_view text, std::string_view prefix);
// Where needle first occurs in hay, ignoring letter case; npos when it does
// not. An empty needle occurs at 0.
std::size_t find_blind(std::string_view hay, std::string_view needle);
inline bool contains_blind(std::string_view hay, std::string_view needle) {
    return find_blind(hay, needle) != std::string_view::npos;
}
// True when the first n characters of a and b agree ignoring letter case,
// each text counting as followed by NULs and the comparison ending at the
// first NUL both share: "AB" and "ab" agree over 3, "AB" and "ABC" do not.
bool prefix_blind(std::string_view a, std::string_view b, std::size_t n);

// The decimal number at the start of a text: blanks and tabs skipped, an
// optional sign, then the digits up to the first other character; 0 without
// digits. The magnitude wraps like the 32-bit arithmetic of the stored
// fields.
int32_t leading_number(std::string_view s);
// The same, except that digits are taken only while the magnitude is below
// stop: "12345678" with stop 1000000 gives 1234567.
int32_t leading_number(std::string_view s, uint32_t stop);
// The same in 64-bit arithmetic, for the fields that hold a long.
int64_t leading_long(std::string_view s);

}  // namespace tarn::text
