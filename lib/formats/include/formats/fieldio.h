// The two directions of a record layout. A layout is written once, as a
// function template that names each field with its offset and width; the
// decoder and the encoder below walk the same list, so a field cannot be
// read from one offset and written to another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/bytes.h"

namespace tarn::bytes {

struct Decoder {
    const uint8_t* b;
    void text(std::size_t off, std::size_t w, std::string& s) { s = get_text(b, off, w); }
    void u8(std::size_t off, uint8_t& v) { v = get_u8(b, off); }
    void i8(std::size_t off, int8_t& v) { v = int8_t(get_u8(b, off)); }
    void u16(std::size_t off, uint16_t& v) { v = get_u16(b, off); }
    void i16(std::size_t off, int16_t& v) { v = get_i16(b, off); }
    void i32(std::size_t off, int32_t& v) { v = get_i32(b, off); }
    void u32(std::size_t off, uint32_t& v) { v = get_u32(b, off); }
    template <std::size_t N>
    void i16s(std::size_t off, std::array<int16_t, N>& a) {
        for (std::size_t i = 0; i < N; ++i) a[i] = get_i16(b, off + 2 * i);
    }
};

// Writes the fields into an image. With keep set, texts that read back
// unchanged keep their bytes (for records carrying bytes of other programs).
struct Encoder {
    uint8_t* b;
    bool keep = false;
    void text(std::size_t off, std::size_t w, const std::string& s) {
        if (keep)
            keep_text(b, off, w, s);
        else
            put_text(b, off, w, s);
    }
    void u8(std::size_t off, const uint8_t& v) { put_u8(b, off, v); }
    void i8(std::size_t off, const int8_t& v) { put_u8(b, off, uint8_t(v)); }
    void u16(std::size_t off, const uint16_t& v) { put_u16(b, off, v); }
    void i16(std::size_t off, const int16_t& v) { put_i16(b, off, v); }
    void i32(std::size_t off, const int32_t& v) { put_i32(b, off, v); }
    void u32(std::size_t off, const uint32_t& v) { put_u32(b, off, v); }
    template <std::size_t N>
    void i16s(std::size_t off, const std::array<int16_t, N>& a) {
        for (std::size_t i = 0; i < N; ++i) put_i16(b, off + 2 * i, a[i]);
    }
};

// decode/encode/bytes for a record type R with a static layout(R&, IO&) and
// a static size.
template <class R>
R decode_record(const uint8_t* data, std::size_t n) {
    std::array<uint8_t, R::size> image;
    load_prefix(image.data(), R::size, data, n);
    R r;
    Decoder d{image.data()};
    R::layout(r, d);
    return r;
}

template <class R>
void encode_record(const R& r, uint8_t* out) {
    std::memset(out, 0, R::size);
    Encoder e{out};
    R::layout(r, e);
}

template <class R>
std::array<uint8_t, R::size> record_bytes(const R& r) {
    std::array<uint8_t, R::size> out;
    encode_record(r, out.data());
    return out;
}

}  // namespace tarn::bytes

// The member functions of a record type whose bytes are all its own.
#define TARN_RECORD_CODEC(T)                                                           \
    T T::decode(const uint8_t* data, std::size_t n) {                                  \
        return bytes::decode_record<T>(data, n);                                       \
    }                                                                                  \
    void T::encode(uint8_t* out) const { bytes::encode_record(*this, out); }           \
    std::array<uint8_t, T::size> T::bytes() const { return bytes::record_bytes(*this); }

// The member functions of a record type that carries bytes it does not own
// in its member raw: decode keeps the image, encode writes the fields over it.
#define TARN_CARRYING_CODEC(T)                                                         \
    T T::decode(const uint8_t* data, std::size_t n) {                                  \
        T r;                                                                           \
        bytes::load_prefix(r.raw.data(), T::size, data, n);                            \
        bytes::Decoder d{r.raw.data()};                                                \
        T::layout(r, d);                                                               \
        return r;                                                                      \
    }                                                                                  \
    void T::encode(uint8_t* out) const {                                               \
        std::memcpy(out, raw.data(), T::size);                                         \
        bytes::Encoder e{out, true};                                                   \
        T::layout(*this, e);                                                           \
    }                                                                                  \
    std::array<uint8_t, T::size> T::bytes() const {                                    \
        std::array<uint8_t, T::size> out;                                              \
        encode(out.data());                                                            \
        return out;                                                                    \
    }
