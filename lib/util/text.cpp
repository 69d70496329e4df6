/*
 * Converts, compares and parses text one character at a time. The blind comparisons bring both
 * sides to upper case, and equality and search are built on begins_blind. The number readers share
 * one template and differ in integer width and in whether a stop applies.
 */
#include "util/text.h"

namespace tarn::text {

namespace {

// The number at the start of s in the unsigned arithmetic U; when capped,
// digits are taken only while the magnitude is below stop.
template <class U>
U number(std::string_view s, bool capped, U stop) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    // The digits must follow the sign directly: "- 5" ends at the blank and gives 0.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    U v = 0;
    // The stop is tested before a digit is taken, so the result may pass it: with stop 100, 12 is
    // still below and "123" gives 123.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && (!capped || v < stop))
        v = U(v * 10u + U(s[i++] - '0'));
    return neg ? U(0u - v) : v;
}

}  // namespace

std::string uppered(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = upper(c);
    return r;
}

std::string lowered(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = lower(c);
    return r;
}

bool begins_blind(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != upper(prefix[i])) return false;
    return true;
}

bool equal_blind(std::string_view a, std::string_view b) {
    return a.size() == b.size() && begins_blind(a, b);
}

std::size_t find_blind(std::string_view hay, std::string_view needle) {
    // Adding the sizes instead of subtracting them keeps a needle longer than hay from wrapping
    // below zero; the loop then never starts.
    for (std::size_t at = 0; at + needle.size() <= hay.size(); ++at)
        if (begins_blind(hay.substr(at), needle)) return at;
    return std::string_view::npos;
}

bool prefix_blind(std::string_view a, std::string_view b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        char x = i < a.size() ? upper(a[i]) : '\0';
        char y = i < b.size() ? upper(b[i]) : '\0';
        if (x != y) return false;
        // x equals y here, so one test finds the end of both.
        if (x == '\0') return true;
    }
    return true;
}

int32_t leading_number(std::string_view s) { return int32_t(number<uint32_t>(s, false, 0)); }

int32_t leading_number(std::string_view s, uint32_t stop) {
    return int32_t(number<uint32_t>(s, true, stop));
}

int64_t leading_long(std::string_view s) { return int64_t(number<uint64_t>(s, false, 0)); }

}  // namespace tarn::text
