// The index look-up over any index file: the first line of the input is the
// key, the rest the file.
#include <cstdint>
#include <string>

#include "nodelist/btree.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto& dir = tarn::fuzz::Scratch::get();
    dir.fresh();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::size_t nl = in.find('\n');
    std::string key(in.substr(0, nl));
    key = key.substr(0, key.find('\0'));
    if (key.size() > 99) key.resize(99);
    dir.write("NODELIST.BPL", nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1));
    int32_t record = 0;
    tarn::edit::index_find("NODELIST.BPL", key.c_str(), record);
    return 0;
}
