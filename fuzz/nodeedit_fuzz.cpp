// The record editor of nodelist.dat (Nodelist / Primary) on any file and any
// keys: the first part of the input is the keys (see key_codes), the others
// files of the folder (first line the name, nodelist.dat the one it edits).
// A file of whole records stays one.
#include <cstdint>
#include <cstdlib>

#include "formats/records.h"
#include "nodeedit/nodeedit.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    auto& dir = fuzz::Scratch::get();
    fuzz::keys_and_files(data, size, false);
    bool whole = dir.read("nodelist.dat").size() % node_record::size == 0;
    edit::edit_tove_nodelist();
    if (whole && dir.read("nodelist.dat").size() % node_record::size != 0) std::abort();
    return 0;
}
