// The browser of the compiled FidoNet nodelist (Nodelist / Secondary) on any
// rezevavo.dat and rezevavo.idx and any keys, with its finds and its Add:
// the first part of the input is the keys (see key_codes), the others files
// of the folder (first line the name). Add only appends to linker.ctl, and a
// nodelist.dat of whole records stays one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/records.h"
#include "nodeedit/nodeedit.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    auto& dir = fuzz::Scratch::get();
    fuzz::keys_and_files(data, size, false);
    edit::reset_fido_browser();
    std::string linker = dir.read("linker.ctl");
    bool whole = dir.read("nodelist.dat").size() % node_record::size == 0;
    edit::browse_fido_nodelist();
    if (dir.read("linker.ctl").compare(0, linker.size(), linker) != 0) std::abort();
    if (whole && dir.read("nodelist.dat").size() % node_record::size != 0) std::abort();
    return 0;
}
