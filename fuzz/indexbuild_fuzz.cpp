// The two index builders as the menu runs them, over any nodelist.dat and
// rezevavo.dat (and any old index files they replace). Every key the primary
// builder adds is then looked up in the finished index as the mailer looks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/records.h"
#include "nodelist/btree.h"
#include "nodelist/nodelist.h"
#include "util/strfilt.h"
#include "support.h"

namespace {

void expect_found(std::string key) {
    if (key.size() > 99) key.resize(99);
    int32_t record = -1;
    if (!tarn::edit::index_find("NODELIST.BPL", key.c_str(), record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    auto& dir = fuzz::Scratch::get();
    dir.fresh();
    fuzz::fresh_screen();
    auto p = fuzz::parts(data, size);
    // nodelist.dat, rezevavo.dat, then the old rezevavo.idx and nodelist.BPL.
    static const char* const kFiles[] = {"nodelist.dat", "rezevavo.dat", "rezevavo.idx", "nodelist.BPL"};
    for (std::size_t i = 0; i < p.size() && i < 4; ++i) dir.write(kFiles[i], p[i]);

    if (edit::build_primary_index()) {
        std::string nodes = dir.read("nodelist.dat");
        for (std::size_t at = 0; at + node_record::size <= nodes.size(); at += node_record::size) {
            node_record r = node_record::decode(reinterpret_cast<const uint8_t*>(nodes.data() + at));
            expect_found(r.tove_address);
            expect_found(strfilt(r.name, 0x40));
        }
    }
    edit::action_secondary_index();
    if (p.size() > 1) {
        // One entry per whole record, in record order.
        std::string recs = dir.read("rezevavo.dat"), idx = dir.read("rezevavo.idx");
        if (idx.size() != recs.size() / rezevavo::size * fidoidx_entry::size) std::abort();
        for (std::size_t k = 0; k < idx.size() / fidoidx_entry::size; ++k) {
            auto r = rezevavo::decode(reinterpret_cast<const uint8_t*>(recs.data() + k * rezevavo::size));
            auto e = fidoidx_entry::decode(reinterpret_cast<const uint8_t*>(idx.data() + k * fidoidx_entry::size));
            if (e.zone != r.zone || e.net != r.net || e.node != r.node) std::abort();
        }
    }
    return 0;
}
