#include <cstdio>
#include <string>

#include "screen/terminal.h"
#include "shell/shell.h"

int main() {
    // A terminal the screen cannot use is told about before it is touched.
    std::string why = tarn::screen::terminal_unusable("tarnedit");
    if (!why.empty()) {
        std::fputs(why.c_str(), stderr);
        return 1;
    }
    return tarn::edit::run();
}
