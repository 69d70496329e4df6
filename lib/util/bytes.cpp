/*
 * Moves and fills raw memory; revmov walks down from the last bytes, so an overlapping move
 * upwards reads each byte before overwriting it.
 */
#include "util/bytes.h"

#include <cstdint>
#include <cstring>

namespace tarn {

void revmov(std::size_t n, const void* src, void* dst) {
    auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (std::size_t i = 0; i < n; ++i) *(d - i) = *(s - i);
}

void bytfill(std::size_t n, int value, void* dst) { std::memset(dst, value, n); }

}  // namespace tarn
