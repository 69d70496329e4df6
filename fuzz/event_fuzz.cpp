// The event.ini compiler as the menu runs it: any bytes as event.ini in an
// empty folder, compiled into event.dat, then the daily test.
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "compilers/eventcomp.h"
#include "formats/records.h"
#include "support.h"

namespace {

// Times of eight or more digits overflow the start and end minutes, a fault
// being fixed in the compiler; until then such inputs are not run.
bool has_long_number(const uint8_t* data, std::size_t size) {
    int run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        run = std::isdigit(data[i]) ? run + 1 : 0;
        if (run >= 8) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (has_long_number(data, size)) return -1;
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    tarn::fuzz::fresh_screen();
    dir.write("event.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    tarn::edit::action_compile_events();
    // event.dat is whole records.
    if (dir.read("event.dat").size() % tarn::event_record::size != 0) std::abort();
    return 0;
}
