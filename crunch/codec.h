// The compressor and expander: bytes in, bytes out, no files.
#pragma once

#include <cstdint>

#include "stream.h"

namespace crunch {

enum class Result { Ok, TooLarge, BadLengths };

// Compresses size bytes of src into dst: method 0-3, dictbits 12 or 13
// (method 0 always 12).
Result compress(Source& src, uint32_t size, Sink& dst, int method, int dictbits);

// Expands a compressed stream. BadLengths when a block's length list does
// not form a complete prefix code (the output is cut there); any other input
// gives output of the size in its header.
Result expand(Source& src, Sink& dst);

}  // namespace crunch
