// The whole of tarnedit on any keys: the main menu, its pull-downs, the
// prompts and fields, and every action behind them (the compilers, the
// editor, the nodelist tools, the index builders) over the files of the
// input. The first part of the input is the keys (see key_codes), the others
// files of the folder (first line the name). A typed '\' or '/' becomes '_',
// so the names typed stay in the folder.
#include <cstdint>
#include <cstdlib>

#include "shell/shell.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tarn::fuzz::keys_and_files(data, size, true);
    if (tarn::edit::run() != 0) std::abort();
    return 0;
}
