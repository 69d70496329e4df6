#include <cstdio>
#include <string>

#include "screen/terminal.h"
#include "shell/shell.h"
#include "shell/usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "tarnedit", tarn::edit::kHelp)) return 0;
    // A terminal the screen cannot use is told about before it is touched.
    std::string why = tarn::screen::terminal_unusable("tarnedit");
    if (!why.empty()) {
        std::fputs(why.c_str(), stderr);
        return 1;
    }
    return tarn::edit::run();
}
