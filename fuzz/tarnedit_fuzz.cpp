// The whole of tarnedit on any keys: the main menu, its pull-downs, the
// prompts and fields, and every action behind them (the compilers, the
// editor, the nodelist tools, the index builders) over the files of the
// input. The first part of the input is the keys (see key_codes), the others
// files of the folder (first line the name). A typed '\' or '/' becomes '_',
// so the names typed stay in the folder. Where the program ends itself (a
// string overflow at Configuration / Compile), the run ends there.
#include <cstdint>
#include <cstdlib>

#include "compilers/inicomp.h"
#include "shell/shell.h"
#include "support.h"

namespace {

struct ProgramEnded {};

[[noreturn]] void end_run() { throw ProgramEnded{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tarn::fuzz::keys_and_files(data, size, true);
    tarn::edit::set_overflow_end(end_run);
    try {
        if (tarn::edit::run() != 0) std::abort();
    } catch (const ProgramEnded&) {
    }
    return 0;
}
