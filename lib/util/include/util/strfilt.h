// The string filter: clean-up steps chosen by flag bits, for the keyword
// compilers, the index builders and the mail utilities.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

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

// Blanks off both ends and runs of blanks made one: how the keyword
// compilers clean a line.
inline constexpr unsigned kFiltTidy = kFiltLeading | kFiltTrailing | kFiltCollapse;

// Copies src into dst and applies the steps of flags; a flag value of 256 or
// more applies all eight. dst must hold strlen(src) + 1 bytes (the result is
// never longer than src). Returns dst.
char* strfilt(char* dst, const char* src, unsigned flags);
std::string strfilt(std::string_view src, unsigned flags);

}  // namespace tarn
