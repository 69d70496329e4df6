#include <cstdlib>
#include <cstring>

#include "dosserv/dosserv.h"

namespace dos {

// The DOS routine matched the name as a substring of each entry's name part
// and looked at 128 bytes of the environment at a time; here the variable is
// found by its exact name and its whole value is given, so TXT is never taken
// for NOTXT and a long entry before it does not hide it.
int16_t envget2(const char* name, std::string& value) {
    const char* v = std::getenv(name);
    if (!v) return kErrNoCode;
    value = v;
    return kOk;
}

int strchind(int c, const char* s) {
    for (int i = 0;; ++i) {
        if (s[i] == char(c)) return i;
        if (s[i] == '\0') return -1;
    }
}

int strindex(const char* pattern, const char* text) {
    if (pattern[0] == '\0') return -1;
    int start = 0, p = 0;
    for (int i = 0; text[i] != '\0';) {
        if (text[i] == pattern[p]) {
            if (p == 0) start = i;
            ++p;
            ++i;
            if (pattern[p] == '\0') return start;
        } else if (p > 0) {
            p = 0;
            i = start + 1;
        } else {
            ++i;
        }
    }
    return -1;
}

int strsub(const char* src, char* dst, int start, int count, int capacity) {
    if (start < 0) return -1;
    if (capacity < 1) return -2;
    for (int i = 0; i < start; ++i)
        if (src[i] == '\0') return -3;
    if (count < 0) return -4;
    if (count > capacity - 1) return -5;
    for (int i = 0; i < count; ++i) {
        dst[i] = src[start + i];
        if (dst[i] == '\0') return i;
    }
    dst[count] = '\0';
    return count;
}

void segmov(std::size_t n, const void* src, void* dst) { std::memmove(dst, src, n); }
void varmov(std::size_t n, const void* src, void* dst) { std::memmove(dst, src, n); }

void revmov(std::size_t n, const void* src, void* dst) {
    auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (std::size_t i = 0; i < n; ++i) *(d - i) = *(s - i);
}

void bytfill(std::size_t n, int value, void* dst) { std::memset(dst, value, n); }

}  // namespace dos
