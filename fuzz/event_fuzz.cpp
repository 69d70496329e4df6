// The event.ini compiler as the menu runs it: any bytes as event.ini in an
// empty folder, compiled into event.dat, then the daily test.
#include <cstdint>
#include <cstdlib>

#include "compilers/eventcomp.h"
#include "formats/records.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    tarn::fuzz::fresh_screen();
    dir.write("event.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    tarn::edit::action_compile_events();
    // event.dat is whole records.
    if (dir.read("event.dat").size() % tarn::event_record::size != 0) std::abort();
    return 0;
}
