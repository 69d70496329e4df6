/*
 * Filters a text through up to eight steps, each rewriting one working copy so that a later step
 * sees what the earlier ones left. The string_view form does the work. The buffer form calls it
 * and copies the result out with its NUL.
 */
#include "util/strfilt.h"

#include <cstring>

#include "util/text.h"

namespace tarn {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class Keep>
void keep_only(std::string& s, Keep keep) {
    // j never passes the read position, so no character is overwritten before it has been read.
    std::size_t j = 0;
    for (char c : s)
        if (keep(c)) s[j++] = c;
    s.resize(j);
}

}  // namespace

std::string strfilt(std::string_view src, unsigned flags) {
    if (flags >= 256) flags = 255;
    std::string s(src);
    if (flags & kFiltNoBlanks) keep_only(s, [](char c) { return c != ' '; });
    if (flags & kFiltLetters) keep_only(s, [](char c) { return c == ' ' || is_letter(c); });
    if (flags & kFiltDigits) keep_only(s, [](char c) { return c == ' ' || is_digit(c); });
    if (flags & kFiltLeading) {
        std::size_t first = s.find_first_not_of(' ');
        // A text of blanks only has no first non-blank and is erased whole.
        s.erase(0, first == std::string::npos ? s.size() : first);
    }
    if (flags & kFiltTrailing) {
        std::size_t last = s.find_last_not_of(' ');
        s.resize(last == std::string::npos ? 0 : last + 1);
    }
    if (flags & kFiltCollapse) {
        std::size_t j = 0;
        // A blank is dropped only after a kept blank, so one leading blank survives unless
        // kFiltLeading removed it.
        for (std::size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == ' ' && j > 0 && s[j - 1] == ' ')) s[j++] = s[i];
        s.resize(j);
    }
    if (flags & kFiltUpper)
        for (char& c : s) c = text::upper(c);
    if (flags & kFiltLower)
        for (char& c : s) c = text::lower(c);
    return s;
}

char* strfilt(char* dst, const char* src, unsigned flags) {
    // The result is complete in r before dst is written, so dst may be src itself.
    std::string r = strfilt(std::string_view(src), flags);
    std::memcpy(dst, r.c_str(), r.size() + 1);
    return dst;
}

}  // namespace tarn
