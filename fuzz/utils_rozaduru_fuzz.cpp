// rozaduru's control file. Every entry read fits the header's fields and is
// found again by its own name.
#include <cstdint>
#include <cstdlib>

#include "rozaduru/rozaduru.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::string ctl = fuzz::Scratch::get().put("rozaduru.ctl", {reinterpret_cast<const char*>(data), size});
    std::vector<rozaduru::Entry> entries;
    std::string bad;
    rozaduru::Control c = rozaduru::read_control(ctl.c_str(), entries, bad);
    if (c == rozaduru::Control::Missing) std::abort();
    if (c == rozaduru::Control::NameTooLong && bad.size() <= 25) std::abort();
    if (c == rozaduru::Control::AddressTooLong && bad.size() <= 14) std::abort();
    for (const rozaduru::Entry& e : entries) {
        if (e.name.size() > 25 || e.address.size() > 14) std::abort();
        if (!rozaduru::entry_for(entries, e.name)) std::abort();
    }
    return 0;
}
