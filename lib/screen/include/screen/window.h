// Overlapping text windows with frames, titles, their own cursor and a saved
// copy of what they cover, kept on a stack whose newest entry is win_top; and
// the drop shadows of windows, menus and boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

// What a shadow is doing. Off screen it is never drawn, but it still follows
// its window's hide and show as a drawn one would.
enum ShadowState : int {
    kShadowUnusable = 0,  // never drawn or hidden again (dropped, it leaves the cells as they are)
    kShadowShown = 1,
    kShadowHidden = 2,
    kShadowOffShown = 3,   // off the screen, its window shown
    kShadowOffHidden = 4,  // off the screen, its window hidden
};

struct Shadow {
    int row = 0, col = 0, height = 0, width = 0;  // the rectangle it belongs to
    int kind = 0, ch = 0, fg = 0, bg = 0;
    bool has_h = false, has_v = false;
    int h_row = 0, h_first = 0, h_last = 0;          // horizontal strip
    int v_first = 0, v_second = 0, v_top = 0, v_bottom = 0;  // vertical strip
    std::vector<uint8_t> h_saved, v_saved;
    int state = kShadowUnusable;
};

struct Window {
    int16_t top = 0, left = 0, height = 0, width = 0;
    int16_t text_fg = 0, text_bg = 0;
    int16_t frame = 0;  // 0 none, 1 single line, 2 double line
    int16_t frame_fg = 0, frame_bg = 0, title_fg = 0, title_bg = 0, footer_fg = 0, footer_bg = 0;
    int16_t cur_row = 0, cur_col = 0;
    int16_t row_limit = 0, col_limit = 0;
    const char* title = nullptr;   // not copied; must outlive the window
    const char* footer = nullptr;
    std::vector<uint8_t> saved;
    Window* above = nullptr;
    Window* below = nullptr;
    Shadow* shadow = nullptr;

    int text_rows() const { return height - (frame ? 2 : 0); }
    int text_cols() const { return width - (frame ? 2 : 0); }
    int inset() const { return frame ? 1 : 0; }
};

extern Window* win_top;

// rows x cols is the text area; a frame adds a row or column on each side.
// nullptr when memory runs out (screen and stack untouched).
Window* win_open(int row, int col, int rows, int cols, int fg, int bg, int frame, int frame_fg,
                 int frame_bg, const char* title, int title_fg, int title_bg, const char* footer,
                 int footer_fg, int footer_bg);
int win_init();
// Closes any window on the stack, restoring exactly what lay under it.
// -1 for a window that is not on the stack.
int win_close(Window* w);
// Shows a stored picture as a frameless window: four little-endian words top,
// left, bottom, right, then the cells row by row. nullptr when it would pass
// the screen's edge or the picture is shorter than its words say.
Window* win_shos(int row, int col, const uint8_t* picture, std::size_t size, int fg, int bg);
int win_gotoxy(int row, int col);
int win_sync(Window* w);
int win_cls(Window* w);
int win_scroll(Window* w, int lines, int down);
int win_puts(Window* w, const char* text);
// Formats into 450 bytes (at most 449 characters). Mode 0 as win_puts;
// mode 1 obeys line feeds, tabs and backspaces and cuts lines to the window.
int win_printf(Window* w, int mode, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// --- Shadows ---------------------------------------------------------------------------
void shadow_init();
// kind 0-8 (0 none), foreground, background, character (0 keeps the
// characters and recolours them). The kinds go round the window: 1 below and
// to the right, 2 below, 3 below and to the left, 4 to the left, 5 above and
// to the left, 6 above, 7 above and to the right, 8 to the right.
void set_shadow(int kind, int fg, int bg, int ch);
Shadow* shadow_make(int row, int col, int height, int width);
void shadow_toggle(Shadow* s);
void shadow_drop(Shadow* s);

}  // namespace tarn
