// The toolkit's non-screen services: file size, the string filter and the
// byte movers. Renaming is dos::renamfil (it never replaces a file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dosserv/dosserv.h"

namespace tarn {

using dos::renamfil;

// Flag bits of strfilt, applied in this order.
enum : unsigned {
    kFiltNoBlanks = 1,      // remove every blank
    kFiltLetters = 2,       // keep only letters and blanks
    kFiltDigits = 4,        // keep only digits and blanks
    kFiltLeading = 8,       // remove leading blanks
    kFiltTrailing = 16,     // remove trailing blanks
    kFiltCollapse = 32,     // collapse runs of blanks to one
    kFiltUpper = 64,        // a-z to upper case
    kFiltLower = 128,       // A-Z to lower case
};

// Copies src into dst and applies the steps of flags; a flag value of 256 or
// more applies all eight. dst must hold strlen(src) + 1 bytes (the result is
// never longer than src). Returns dst.
char* strfilt(char* dst, const char* src, unsigned flags);
std::string strfilt(std::string_view src, unsigned flags);

// The 32-bit size of the first entry findfrst finds for name with the mask
// 27h: status 0 and size set, or the search's status with size untouched.
int16_t filesize(const char* name, uint32_t& size);

// Copies n bytes in descending order; src and dst point at the last byte of
// each area (for moving text towards higher addresses within one buffer).
void revmov(std::size_t n, const void* src, void* dst);

// Sets n bytes to value.
void bytfill(std::size_t n, int value, void* dst);

}  // namespace tarn
