// The FidoNet nodelist compiler as the menu runs it: any bytes as the
// nodelist text, compiled with its picture into rezevavo.dat and
// rezevavo.idx.
#include <cstdint>
#include <cstdlib>

#include "formats/records.h"
#include "nodelist/nodelist.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    tarn::fuzz::fresh_screen();
    dir.write("NODELIST.123", std::string_view(reinterpret_cast<const char*>(data), size));
    tarn::edit::action_compile_nodelist("nodelist.123");
    // One index entry per record.
    std::size_t records = dir.read("rezevavo.dat").size(), entries = dir.read("rezevavo.idx").size();
    if (records % tarn::rezevavo::size || entries % tarn::fidoidx_entry::size ||
        records / tarn::rezevavo::size != entries / tarn::fidoidx_entry::size)
        std::abort();
    return 0;
}
