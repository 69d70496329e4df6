// The byte movers of the toolkit.
#pragma once

#include <cstddef>

namespace tarn {

// Copies n bytes in descending order; src and dst point at the last byte of
// each area (for moving text towards higher addresses within one buffer).
void revmov(std::size_t n, const void* src, void* dst);

// Sets n bytes to value.
void bytfill(std::size_t n, int value, void* dst);

}  // namespace tarn
