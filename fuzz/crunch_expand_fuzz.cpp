// The expander on any bytes, the whole header included: a stated size up to
// 2^30 - 1 with any method. Successful output has exactly the stated size;
// a stream that runs out of bits first stops there, cut short.
//
// A few bytes of valid stream can stand for a gigabyte (a block of one-symbol
// codes costs no bits per symbol), so the output is counted, not kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec.h"

namespace {

class CountingSink : public crunch::Sink {
public:
    std::size_t count = 0;
    void write(const uint8_t*, std::size_t n) override { count += n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    uint32_t stated = 0;
    for (std::size_t i = 0; i < 4 && i < size; ++i) stated |= uint32_t(data[i]) << (8 * i);
    stated &= 0x3FFFFFFF;
    crunch::MemorySource src(data, size);
    CountingSink out;
    crunch::Result r = crunch::expand(src, out);
    if (r == crunch::Result::Ok && out.count != stated) std::abort();
    if (r != crunch::Result::Ok && out.count > stated) std::abort();
    return 0;
}
