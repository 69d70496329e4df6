// The expander on any bytes, the whole header included: a stated size up to
// 2^30 - 1 with any method. Successful output has exactly the stated size;
// a stream that runs out of bits first stops there, so a huge stated size
// over a few bytes of data costs no more than those bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    uint32_t stated = 0;
    for (std::size_t i = 0; i < 4 && i < size; ++i) stated |= uint32_t(data[i]) << (8 * i);
    stated &= 0x3FFFFFFF;
    crunch::MemorySource src(data, size);
    crunch::VectorSink out;
    crunch::Result r = crunch::expand(src, out);
    if (r == crunch::Result::Ok && out.data.size() != stated) std::abort();
    if (r != crunch::Result::Ok && out.data.size() > stated) std::abort();
    // No more output than the data can stand for: every symbol takes at
    // least one bit and gives at most a few hundred bytes.
    if (out.data.size() > 4096 + 8 * 512 * size) std::abort();
    return 0;
}
