// A small program on the screen layer for the terminal test: it opens two
// framed windows with a shadow, shows every key it reads as its BIOS code
// (and logs it to the file named by its first argument), and ends on q.
#include <cstdio>

#include "screen/keys.h"
#include "screen/video.h"
#include "screen/window.h"

using namespace tarn;

int main(int argc, char** argv) {
    std::FILE* log = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    clrscrn();
    shadow_init();
    set_shadow(1, 8, 0, 0);
    Window* back = win_open(1, 2, 5, 40, 14, 1, 2, 15, 1, " Keys ", 14, 1, "", 0, 0);
    win_printf(back, 1, "Press keys; q ends.\n\xC9\xCD\xBB \xB0\xB1\xB2 ");
    printat("\x1A\x1B", 14, 1, 3, 11);  // the arrows are control codes: written directly
    Window* w = win_open(10, 10, 6, 50, 15, 4, 1, 15, 4, " Codes ", 15, 4, "", 0, 0);
    curlocat(kLastRow, kLastCol);
    colrprtc('#', 12, 0);  // the bottom-right cell
    for (;;) {
        int k = getkey(3);
        if (log) {
            std::fprintf(log, "%d\n", k);
            std::fflush(log);
        }
        win_printf(w, 1, "%d %s\n", k, keys::name(int16_t(k)).c_str());
        if (k == 'q') break;
    }
    win_close(w);
    win_close(back);
    if (log) std::fclose(log);
    screen::shutdown();
    return 0;
}
