// The compressor's round trip: any bytes, compressed with the method and
// dictionary the first byte picks, expand to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    int method = data[0] & 3, dictbits = (data[0] & 4) ? 12 : 13;
    crunch::MemorySource src(data, size);
    crunch::VectorSink packed;
    if (crunch::compress(src, uint32_t(size), packed, method, dictbits) != crunch::Result::Ok)
        std::abort();
    crunch::MemorySource back(packed.data.data(), packed.data.size());
    crunch::VectorSink out;
    if (crunch::expand(back, out) != crunch::Result::Ok) std::abort();
    if (out.data.size() != size || !std::equal(out.data.begin(), out.data.end(), data)) std::abort();
    return 0;
}
