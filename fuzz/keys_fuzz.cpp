// The key decoder on any byte stream with any timing. The first byte picks
// UTF-8 (bit 0); then each pair of bytes is the milliseconds since the byte
// before and the byte the terminal sends. Keys are taken as they become ready.
#include <cstdint>
#include <cstdlib>

#include "screen/keys.h"

namespace {

void drain(tarn::keys::Decoder& d, int64_t now) {
    int16_t code;
    while (d.next(now, code))
        if (code < -255 || code > 255 || tarn::keys::name(code).empty()) std::abort();
    int wait = d.wait_ms(now);
    if (wait < -1 || wait > tarn::keys::Decoder::kEscWaitMs) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    tarn::keys::Decoder d(data[0] & 1);
    int64_t now = 1000;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        now += data[i];
        d.feed(data[i + 1], now);
        drain(d, now);
    }
    // Nothing stays pending for ever: a wait gives out what a lone Esc
    // started, the end of input everything else.
    now += tarn::keys::Decoder::kEscWaitMs;
    drain(d, now);
    d.flush();
    drain(d, now);
    int16_t code;
    if (d.next(now, code) || d.wait_ms(now) != -1) std::abort();
    return 0;
}
