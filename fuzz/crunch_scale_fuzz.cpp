// The compressor and expander over data past their chunk, stretch and read
// sizes (the expander reads 64 KiB at a time, one thread searches 512 KiB),
// which no input of the ordinary length limit reaches. The input's first
// four bytes pick the method and dictionary (byte 0 as in crunch_roundtrip),
// the threads (1 to 4), noise (bit 5 of byte 0) and the size (60 KiB to
// 764 KiB, bytes 1-3); the rest is a pattern written over and over to that
// size, each copy with a byte of its own changed so that the matches keep
// changing, and with noise every byte mixed with a pseudo-random one, so
// that the stream itself grows past 64 KiB. With more than one thread the
// stream equals the one-thread stream; it expands to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec.h"

namespace {

std::vector<uint8_t> stretched(const uint8_t* pattern, std::size_t n, std::size_t size, bool noise) {
    std::vector<uint8_t> out(size);
    uint32_t x = 1;
    for (std::size_t at = 0, copy = 0; at < size; ++copy)
        for (std::size_t i = 0; i < n && at < size; ++i, ++at) {
            out[at] = uint8_t(pattern[i] ^ (i == copy % n ? uint8_t(copy) : 0));
            if (noise) out[at] ^= uint8_t((x = x * 1103515245u + 12345u) >> 24);
        }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    int method = data[0] & 3, dictbits = (data[0] & 4) ? 12 : 13, threads = 1 + (data[0] >> 3 & 3);
    bool noise = data[0] & 32;
    std::size_t length = (60u << 10) + std::size_t(data[1] | data[2] << 8 | data[3] << 16) % (704u << 10);
    std::vector<uint8_t> in = stretched(data + 4, size - 4, length, noise);
    crunch::MemorySource src(in.data(), in.size());
    crunch::VectorSink packed;
    if (crunch::compress(src, uint32_t(in.size()), packed, method, dictbits, threads) != crunch::Result::Ok)
        std::abort();
    if (threads > 1) {
        crunch::MemorySource again(in.data(), in.size());
        crunch::VectorSink one;
        if (crunch::compress(again, uint32_t(in.size()), one, method, dictbits, 1) != crunch::Result::Ok ||
            one.data != packed.data)
            std::abort();
    }
    crunch::MemorySource back(packed.data.data(), packed.data.size());
    crunch::VectorSink out;
    if (crunch::expand(back, out) != crunch::Result::Ok || out.data != in) std::abort();
    return 0;
}
