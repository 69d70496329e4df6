// Code page 437, the PC's character set, to Unicode and back, with plain
// ASCII stand-ins for terminals that cannot show UTF-8.
#pragma once

#include <cstdint>

namespace tarn::cp437 {

// The Unicode character of a code page 437 byte as the PC showed it (the
// control range as its graphic symbols; 0 and 255 as blanks).
char32_t to_unicode(uint8_t b);

// The code page 437 byte of a Unicode character, or -1 when it has none.
int from_unicode(char32_t u);

// A printable ASCII character that stands in for the byte on a terminal
// without UTF-8: lines become - | +, shades # : ., arrows > < ^ v.
char to_ascii(uint8_t b);

}  // namespace tarn::cp437
