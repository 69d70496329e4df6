// The FidoNet nodelist compiler over texts past its 128 KiB read blocks,
// which no input of the ordinary length limit reaches: the input's first two
// bytes pick the size (128 KiB - 4 KiB to 192 KiB), the rest is written over
// and over to that size, so that lines of every kind straddle the block
// ends. Checked as in the fidonodelist target.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/records.h"
#include "nodelist/nodelist.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    tarn::fuzz::fresh_screen();
    std::size_t length = (124u << 10) + std::size_t(data[0] | data[1] << 8);
    std::string_view pattern(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string text;
    text.reserve(length);
    while (text.size() < length) text.append(pattern.substr(0, length - text.size()));
    dir.write("NODELIST.123", text);
    tarn::edit::action_compile_nodelist("nodelist.123");
    std::size_t records = dir.read("rezevavo.dat").size(), entries = dir.read("rezevavo.idx").size();
    if (records % tarn::rezevavo::size || entries % tarn::fidoidx_entry::size ||
        records / tarn::rezevavo::size != entries / tarn::fidoidx_entry::size)
        std::abort();
    return 0;
}
