// TARN_CLOCK's text, read as the clock reads it at start: any text names no
// time or a real one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dosserv/dosserv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    dos::ClockReading c{};
    if (dos::clock_start(text.c_str(), c)) {
        if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour < 0 || c.hour > 23 ||
            c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 60)
            std::abort();
    }
    return 0;
}
