// The primary index builder past its resident limit, which no input of the
// ordinary length limit reaches (the menu's builder keeps 16 MiB of the
// index in memory): the same build with a limit of a few blocks, picked by
// the input's first byte, writes the same index as with the whole index in
// memory. The second byte picks how often the records of the rest of the
// input (198 bytes each, as nodelist.dat) are repeated, each copy's names
// numbered, so that the index splits its blocks at every level.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/image.h"
#include "formats/records.h"
#include "nodelist/btree.h"
#include "nodelist/nodelist.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    if (size < 2 + node_record::size) return 0;
    auto& dir = fuzz::Scratch::get();
    dir.fresh();
    fuzz::fresh_screen();
    std::size_t blocks = data[0] % 16, copies = 1 + data[1] % 64;
    std::string records(reinterpret_cast<const char*>(data + 2), (size - 2) / node_record::size * node_record::size);
    std::string nodes;
    for (std::size_t c = 0; c < copies; ++c)
        for (std::size_t at = 0; at < records.size(); at += node_record::size) {
            node_record r = node_record::decode(reinterpret_cast<const uint8_t*>(records.data() + at));
            char number[8];
            std::snprintf(number, sizeof number, "%zu", c);
            r.name = r.name.substr(0, 20) + number;
            r.tove_address = r.tove_address.substr(0, 10) + number;
            nodes += image(r);
        }
    dir.write("nodelist.dat", nodes);
    bool whole = edit::build_primary_index();
    std::string full = dir.read("NODELIST.BPL");
    std::filesystem::remove(dir / "NODELIST.BPL");
    bool limited = edit::build_primary_index(nullptr, std::size_t(edit::kHeaderSize) + blocks * edit::kBlockSize);
    if (whole != limited || (whole && dir.read("NODELIST.BPL") != full)) std::abort();
    return 0;
}
