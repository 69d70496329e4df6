// stasher's command line and control file: the input's first part is the
// key, the rest stasher.ctl. Every selected address fits the header.
#include <cstdint>
#include <cstdlib>

#include "stasher/stasher.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::vector<std::string> p = fuzz::words(data, size, 2);
    const std::string& key = p[0];
    std::string ctl = fuzz::Scratch::get().put("stasher.ctl", p.size() > 1 ? p[1] : "");
    const char* argv[] = {"stasher", key.c_str(), nullptr};
    stasher::read_args(2, argv);
    std::vector<std::string> selected;
    if (!stasher::read_selection(ctl.c_str(), key, selected)) std::abort();
    for (const std::string& a : selected)
        if (a.size() > 14) std::abort();
    return 0;
}
