// The compressor's round trip: any bytes, compressed with the method and
// dictionary the first byte picks (bits 0-1 the method, bit 2 the small
// dictionary) and with 1 to 4 threads (bits 3-4), give the same stream as
// with one thread, and expand to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    int method = data[0] & 3, dictbits = (data[0] & 4) ? 12 : 13, threads = 1 + (data[0] >> 3 & 3);
    crunch::MemorySource src(data, size);
    crunch::VectorSink packed;
    if (crunch::compress(src, uint32_t(size), packed, method, dictbits, threads) != crunch::Result::Ok)
        std::abort();
    if (threads > 1) {
        crunch::MemorySource again(data, size);
        crunch::VectorSink one;
        if (crunch::compress(again, uint32_t(size), one, method, dictbits, 1) != crunch::Result::Ok ||
            one.data != packed.data)
            std::abort();
    }
    crunch::MemorySource back(packed.data.data(), packed.data.size());
    crunch::VectorSink out;
    if (crunch::expand(back, out) != crunch::Result::Ok) std::abort();
    if (out.data.size() != size || !std::equal(out.data.begin(), out.data.end(), data)) std::abort();
    return 0;
}
