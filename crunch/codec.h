// The compressor and expander: bytes in, bytes out, no files.
#pragma once

#include <cstdint>
#include <vector>

#include "stream.h"

namespace crunch {

enum class Result {
    Ok,
    TooLarge,    // compression: 2^30 bytes or more
    ShortInput,  // compression: the source ended before the stated size
    BadLengths,  // expansion: a code length list that is no complete code
    Truncated,   // expansion: the stream needs more bits than it holds
};

// Compresses size bytes of src into dst: method 0-3, dictbits 12 or 13
// (method 0 always 12). Large inputs are searched by up to `threads`
// threads; the output is the same for any number.
Result compress(Source& src, uint32_t size, Sink& dst, int method, int dictbits, int threads = 1);

// One token of the data: a literal byte (symbol below 256, dist 0) or a
// match of length symbol - 253 from dist + 1 bytes back.
struct Token {
    uint16_t symbol, dist;
    bool operator==(const Token&) const = default;
};

// The tokens that compress() codes for the same arguments.
Result tokens(Source& src, uint32_t size, int method, int dictbits, int threads, std::vector<Token>& out);

// Expands a compressed stream. BadLengths when a block's length list does
// not form a complete prefix code, Truncated when the stream runs out of
// bits before the size in its header is reached; the output is cut there.
// Any other input gives output of the size in its header.
Result expand(Source& src, Sink& dst);

}  // namespace crunch
