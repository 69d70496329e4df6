// Records held in strings, as whole files of them are read and written: a
// record's stored bytes, and the record stored at a place of such a file.
// The caller sees to it that the file holds the whole record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

template <class R>
std::string image(const R& r) {
    auto b = r.bytes();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The record whose bytes start at offset `at` of the file.
template <class R>
R decode_from(std::string_view file, std::size_t at) {
    return R::decode(reinterpret_cast<const uint8_t*>(file.data()) + at, R::size);
}

// Record k of a file of records of one size.
template <class R>
R record_at(std::string_view file, std::size_t k) {
    return decode_from<R>(file, k * R::size);
}

// How many whole records of that size the file holds.
template <class R>
std::size_t records_in(std::string_view file) {
    return file.size() / R::size;
}

}  // namespace tarn
