// libFuzzer target: the expander on any bytes, and the round trip of every
// method. A stated size of 64 KiB or more is cut down, so that each input stays
// quick; the size field is otherwise the fuzzer's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> in(data, data + size);
    if (in.size() < 4) in.resize(4, 0);  // a short header reads as zeros
    in[2] = 0;
    in[3] &= 0xC0;  // at most 64 KiB of output
    {
        crunch::MemorySource src(in.data(), in.size());
        crunch::VectorSink out;
        crunch::Result r = crunch::expand(src, out);
        uint32_t stated = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
        if (r == crunch::Result::Ok && out.data.size() != stated) std::abort();
    }
    if (size < 1 || size > 1 << 16) return 0;
    int method = data[0] & 3, dictbits = (data[0] & 4) ? 12 : 13;
    crunch::MemorySource src(data, size);
    crunch::VectorSink packed;
    crunch::compress(src, uint32_t(size), packed, method, dictbits);
    crunch::MemorySource back(packed.data.data(), packed.data.size());
    crunch::VectorSink out;
    if (crunch::expand(back, out) != crunch::Result::Ok) std::abort();
    if (out.data.size() != size || !std::equal(out.data.begin(), out.data.end(), data)) std::abort();
    return 0;
}
