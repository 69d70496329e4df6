// Little-endian field access at fixed offsets of a record image. Every
// layout of the suite encodes and decodes its fields through these, so the
// byte order lives in this one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarn::bytes {

inline uint8_t get_u8(const uint8_t* b, std::size_t off) { return b[off]; }
inline uint16_t get_u16(const uint8_t* b, std::size_t off) {
    return uint16_t(b[off] | b[off + 1] << 8);
}
inline int16_t get_i16(const uint8_t* b, std::size_t off) { return int16_t(get_u16(b, off)); }
inline uint32_t get_u32(const uint8_t* b, std::size_t off) {
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
           uint32_t(b[off + 3]) << 24;
}
inline int32_t get_i32(const uint8_t* b, std::size_t off) { return int32_t(get_u32(b, off)); }

inline void put_u8(uint8_t* b, std::size_t off, uint8_t v) { b[off] = v; }
inline void put_u16(uint8_t* b, std::size_t off, uint16_t v) {
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
}
inline void put_i16(uint8_t* b, std::size_t off, int16_t v) { put_u16(b, off, uint16_t(v)); }
inline void put_u32(uint8_t* b, std::size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}
inline void put_i32(uint8_t* b, std::size_t off, int32_t v) { put_u32(b, off, uint32_t(v)); }

// A text field: the characters up to the first NUL, or the whole field when
// it is full and carries no terminator. Never reads past the field.
inline std::string get_text(const uint8_t* b, std::size_t off, std::size_t width) {
    const char* p = reinterpret_cast<const char*>(b + off);
    std::size_t n = 0;
    while (n < width && p[n] != '\0') ++n;
    return std::string(p, n);
}

// Stores a text in its field, cut at the field's width, the rest zero.
inline void put_text(uint8_t* b, std::size_t off, std::size_t width, std::string_view s) {
    std::size_t n = s.size() < width ? s.size() : width;
    std::memcpy(b + off, s.data(), n);
    std::memset(b + off + n, 0, width - n);
}

// For records that carry bytes they do not own: a text that reads back as it
// stands keeps its field's bytes exactly (what lies behind its NUL included);
// a changed one is stored afresh.
inline void keep_text(uint8_t* b, std::size_t off, std::size_t width, std::string_view s) {
    if (get_text(b, off, width) != s) put_text(b, off, width, s);
}

// Copies a prefix of n bytes of a record image; the rest reads as zero.
inline void load_prefix(uint8_t* image, std::size_t size, const uint8_t* data, std::size_t n) {
    std::memset(image, 0, size);
    std::memcpy(image, data, n < size ? n : size);
}

}  // namespace tarn::bytes
