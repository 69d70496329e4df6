// Reading the screen back in tests.
#pragma once

#include <string>

#include "screen/console.h"
#include "screen/video.h"
#include "screen/window.h"

namespace tarn::test {

// The characters of row r, columns from..to.
inline std::string row_text(int r, int from = 0, int to = kLastCol) {
    std::string s;
    for (int c = from; c <= to; ++c) s += char(vram[2 * (r * kCols + c)]);
    return s;
}
inline uint8_t ch_at(int r, int c) { return vram[2 * (r * kCols + c)]; }
inline uint8_t attr_at(int r, int c) { return vram[2 * (r * kCols + c) + 1]; }

// A fresh headless screen: blank cells in grey on black, cursor at 0,0, no
// windows, no shadows.
inline screen::HeadlessConsole& fresh_screen() {
    auto& con = screen::use_headless();
    while (win_top) win_close(win_top);
    shadow_init();
    clrscrn();
    curtype(0, 6, 7);
    return con;
}

// Fills the screen with a pattern that shows what a window restores.
inline void fill_pattern() {
    for (int i = 0; i < kCells; ++i) {
        vram[2 * i] = uint8_t('A' + i % 26);
        vram[2 * i + 1] = uint8_t(i % 128);
    }
}

}  // namespace tarn::test
