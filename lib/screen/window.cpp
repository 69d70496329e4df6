#include "screen/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "screen/video.h"

namespace tarn {

Window* win_top = nullptr;

namespace {

struct ShadowStyle {
    int kind = 0, fg = 8, bg = 0, ch = 0;
} g_style;

struct CursorKeeper {
    int row, col;
    CursorKeeper() { curget(row, col); }
    ~CursorKeeper() { curlocat(row, col); }
};

bool on_stack(const Window* w) {
    for (Window* p = win_top; p; p = p->below)
        if (p == w) return true;
    return false;
}

int bottom_of(const Window* w) { return w->top + w->height - 1; }
int right_of(const Window* w) { return w->left + w->width - 1; }

void swap_window(Window* w) {
    swpwindo(w->top, w->left, bottom_of(w), right_of(w), w->saved.data());
}

// Writes one character at a cell of the screen; the cursor is not advanced,
// so a window touching the bottom-right corner never scrolls the screen.
void put_at(int r, int c, int ch, int fg, int bg) {
    if (r < 0 || r > kLastRow || c < 0 || c > kLastCol) return;
    curlocat(r, c);
    colrprtc(ch, fg, bg);
}

void centred(int row, const Window* w, const char* text, int fg, int bg) {
    if (!text || !*text) return;
    int len = int(std::strlen(text));
    int col = w->left + (w->width - len) / 2;
    for (int i = 0; i < len; ++i) put_at(row, col + i, uint8_t(text[i]), fg, bg);
}

void scroll_up_one(Window* w) {
    int f = w->inset();
    scroll(1, w->text_fg, w->text_bg, w->top + f, w->left + f, w->top + f + w->text_rows() - 1,
           w->left + f + w->text_cols() - 1, 0);
    w->cur_row = int16_t(w->text_rows() - 1);
    w->cur_col = 0;
}

void put_char(Window* w, int ch) {
    int f = w->inset();
    put_at(w->top + f + w->cur_row, w->left + f + w->cur_col, ch, w->text_fg, w->text_bg);
    ++w->cur_col;
}

void draw_shadow(Shadow* s) {
    CursorKeeper keep;
    if (s->has_h) savwindo(s->h_row, s->h_first, s->h_row, s->h_last, s->h_saved.data());
    if (s->has_v) savwindo(s->v_top, s->v_first, s->v_bottom, s->v_second, s->v_saved.data());
    if (s->ch) {
        if (s->has_h)
            for (int c = s->h_first; c <= s->h_last; ++c) put_at(s->h_row, c, s->ch, s->fg, s->bg);
        if (s->has_v)
            for (int r = s->v_top; r <= s->v_bottom; ++r)
                for (int c = s->v_first; c <= s->v_second; ++c) put_at(r, c, s->ch, s->fg, s->bg);
    } else {
        if (s->has_h) paintattr(s->h_row, s->h_first, s->h_row, s->h_last, s->fg, s->bg);
        if (s->has_v) paintattr(s->v_top, s->v_first, s->v_bottom, s->v_second, s->fg, s->bg);
    }
}

void hide_shadow(Shadow* s) {
    if (s->has_h) rstwindo(s->h_row, s->h_first, s->h_row, s->h_last, s->h_saved.data());
    if (s->has_v) rstwindo(s->v_top, s->v_first, s->v_bottom, s->v_second, s->v_saved.data());
}

void format_into(char* buf, std::size_t n, const char* fmt, va_list ap) {
    std::vsnprintf(buf, n, fmt, ap);
}

}  // namespace

// --- Shadows ---------------------------------------------------------------------------

void shadow_init() { g_style = ShadowStyle{}; }

void set_shadow(int kind, int fg, int bg, int ch) { g_style = {kind, fg, bg, ch}; }

Shadow* shadow_make(int R, int C, int H, int W) {
    int kind = g_style.kind;
    if (kind < 1 || kind > 8) return nullptr;
    static const int min_h[9] = {0, 2, 1, 2, 3, 2, 1, 2, 3};
    static const int min_w[9] = {0, 2, 5, 2, 1, 2, 5, 2, 1};
    if (H < min_h[kind] || W < min_w[kind]) return nullptr;
    // Held here until it is complete; the caller owns it from then on and
    // hands it back to shadow_drop.
    std::unique_ptr<Shadow> s(new (std::nothrow) Shadow);
    if (!s) return nullptr;
    s->row = R, s->col = C, s->height = H, s->width = W;
    s->kind = kind, s->ch = g_style.ch, s->fg = g_style.fg, s->bg = g_style.bg;
    int outer = -1000;
    switch (kind) {
        case 1:
            s->has_h = true, s->h_row = R + H, s->h_first = C + 2, s->h_last = C + W + 1;
            s->has_v = true, s->v_first = C + W, s->v_top = R + 1, s->v_bottom = R + H - 1;
            outer = C + W + 1;
            break;
        case 2:
            s->has_h = true, s->h_row = R + H, s->h_first = C + 2, s->h_last = C + W - 3;
            break;
        case 3:
            s->has_h = true, s->h_row = R + H, s->h_first = C - 2, s->h_last = C + W - 3;
            s->has_v = true, s->v_first = C - 2, s->v_top = R + 1, s->v_bottom = R + H - 1;
            outer = C - 2;
            break;
        case 4:
            s->has_v = true, s->v_first = C - 2, s->v_top = R + 1, s->v_bottom = R + H - 2;
            outer = C - 2;
            break;
        case 5:
            s->has_h = true, s->h_row = R - 1, s->h_first = C - 2, s->h_last = C + W - 3;
            s->has_v = true, s->v_first = C - 2, s->v_top = R, s->v_bottom = R + H - 2;
            outer = C - 2;
            break;
        case 6:
            s->has_h = true, s->h_row = R - 1, s->h_first = C + 2, s->h_last = C + W - 3;
            break;
        case 7:
            s->has_h = true, s->h_row = R - 1, s->h_first = C + 2, s->h_last = C + W + 1;
            s->has_v = true, s->v_first = C + W, s->v_top = R, s->v_bottom = R + H - 2;
            outer = C + W + 1;
            break;
        case 8:
            s->has_v = true, s->v_first = C + W, s->v_top = R + 1, s->v_bottom = R + H - 2;
            outer = C + W + 1;
            break;
    }
    s->v_second = s->v_first + 1;
    bool off = (s->has_h && (s->h_row < 0 || s->h_row > kLastRow)) ||
               (outer != -1000 && (outer < 0 || outer > kLastCol));
    if (off) {
        s->state = kShadowOffShown;
        return s.release();
    }
    try {
        if (s->has_h) s->h_saved.resize(std::size_t(s->h_last - s->h_first + 1) * 2);
        if (s->has_v) s->v_saved.resize(std::size_t(s->v_bottom - s->v_top + 1) * 2 * 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    draw_shadow(s.get());
    s->state = kShadowShown;
    return s.release();
}

void shadow_toggle(Shadow* s) {
    if (!s) return;
    switch (s->state) {
        case kShadowShown: hide_shadow(s); s->state = kShadowHidden; break;
        case kShadowHidden: draw_shadow(s); s->state = kShadowShown; break;
        case kShadowOffShown: s->state = kShadowOffHidden; break;
        case kShadowOffHidden: s->state = kShadowOffShown; break;
        default: break;
    }
}

void shadow_drop(Shadow* s) {
    std::unique_ptr<Shadow> owned(s);
    if (s && s->state == kShadowShown) hide_shadow(s);
}

// --- Windows -----------------------------------------------------------------------------

int win_init() { return 0; }

Window* win_open(int row, int col, int rows, int cols, int fg, int bg, int frame, int frame_fg,
                 int frame_bg, const char* title, int title_fg, int title_bg, const char* footer,
                 int footer_fg, int footer_bg) {
    CursorKeeper keep;
    int f = frame ? 1 : 0;
    int height = rows + 2 * f, width = cols + 2 * f;
    if (rows < 0 || cols < 0 || height < 1 || width < 1) return nullptr;
    // Held here until its memory is all there; from then on the stack of
    // windows owns it, until win_close.
    std::unique_ptr<Window> made(new (std::nothrow) Window);
    if (!made) return nullptr;
    try {
        made->saved.resize(std::size_t(height) * std::size_t(width) * 2);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Window* w = made.release();
    w->top = int16_t(row), w->left = int16_t(col);
    w->height = int16_t(height), w->width = int16_t(width);
    w->text_fg = int16_t(fg), w->text_bg = int16_t(bg);
    w->frame = int16_t(frame);
    w->row_limit = int16_t(row + rows), w->col_limit = int16_t(col + cols);
    if (frame) {
        w->frame_fg = int16_t(frame_fg), w->frame_bg = int16_t(frame_bg);
        w->title = title, w->title_fg = int16_t(title_fg), w->title_bg = int16_t(title_bg);
        w->footer = footer, w->footer_fg = int16_t(footer_fg), w->footer_bg = int16_t(footer_bg);
    }
    w->below = win_top;
    if (win_top) win_top->above = w;
    win_top = w;
    savwindo(row, col, row + height - 1, col + width - 1, w->saved.data());
    scroll(0, fg, bg, row, col, row + height - 1, col + width - 1, 0);
    if (frame) {
        wborder(row, col, row + height - 1, col + width - 1, frame_fg, frame_bg, frame == 2);
        centred(row, w, title, title_fg, title_bg);
        centred(row + height - 1, w, footer, footer_fg, footer_bg);
    }
    w->shadow = shadow_make(row, col, height, width);
    return w;
}

int win_close(Window* w) {
    if (!w || !on_stack(w)) return -1;
    CursorKeeper keep;
    // Hide the windows above w, newest first, then w itself.
    for (Window* p = win_top; p != w; p = p->below) {
        swap_window(p);
        shadow_toggle(p->shadow);
    }
    swap_window(w);
    // w's shadow goes before anything is shown again over its cells.
    if (w->shadow && w->shadow->state == kShadowShown) shadow_toggle(w->shadow);
    std::unique_ptr<Window> owned(w);  // off the stack: freed on return
    Window* above = w->above;
    if (above) above->below = w->below;
    if (w->below) w->below->above = above;
    if (win_top == w) win_top = w->below;
    // Show the windows above again, oldest first.
    for (Window* p = above; p; p = p->above) {
        swap_window(p);
        shadow_toggle(p->shadow);
    }
    shadow_drop(w->shadow);
    return 0;
}

Window* win_shos(int row, int col, const uint8_t* pic, std::size_t size, int fg, int bg) {
    if (!pic || size < 8) return nullptr;
    auto word = [&](int i) { return int(int16_t(pic[2 * i] | pic[2 * i + 1] << 8)); };
    int top = word(0), left = word(1), bottom = word(2), right = word(3);
    if (bottom < top || right < left) return nullptr;
    if (row + bottom - top > kLastRow || col + right - left >= kCols) return nullptr;
    int h = bottom - top + 1, wd = right - left + 1;
    if (size < 8 + std::size_t(h) * std::size_t(wd) * 2) return nullptr;
    Window* w = win_open(row, col, h, wd, fg, bg, 0, 0, 0, nullptr, 0, 0, nullptr, 0, 0);
    if (!w) return nullptr;
    // The window keeps what lay underneath; the picture goes on the screen.
    rstwindo(row, col, row + h - 1, col + wd - 1, pic + 8);
    if (w->shadow && w->shadow->state == kShadowShown) {
        shadow_toggle(w->shadow);
        shadow_toggle(w->shadow);
    }
    return w;
}

int win_gotoxy(int row, int col) {
    Window* w = win_top;
    if (!w || row < 0 || col < 0 || row >= w->text_rows() || col >= w->text_cols()) return -1;
    w->cur_row = int16_t(row);
    w->cur_col = int16_t(col);
    curlocat(w->top + w->inset() + row, w->left + w->inset() + col);
    return 0;
}

int win_sync(Window* w) {
    if (!w || w != win_top) return -1;
    int r, c;
    curget(r, c);
    w->cur_row = int16_t(r - w->top - w->inset());
    w->cur_col = int16_t(c - w->left - w->inset());
    return 0;
}

int win_cls(Window* w) {
    if (!w || w != win_top) return -1;
    int f = w->inset();
    if (w->text_rows() > 0 && w->text_cols() > 0)
        scroll(0, w->text_fg, w->text_bg, w->top + f, w->left + f, w->top + f + w->text_rows() - 1,
               w->left + f + w->text_cols() - 1, 0);
    w->cur_row = w->cur_col = 0;
    return 0;
}

int win_scroll(Window* w, int lines, int down) {
    if (!w || w != win_top) return -1;
    int f = w->inset();
    return scroll(lines, w->text_fg, w->text_bg, w->top + f, w->left + f,
                  w->top + f + w->text_rows() - 1, w->left + f + w->text_cols() - 1, down);
}

int win_puts(Window* w, const char* text) {
    if (!w || w != win_top) return -1;
    CursorKeeper keep;
    if (w->cur_row >= w->text_rows()) scroll_up_one(w);
    int room = w->text_cols() - w->cur_col;
    for (int i = 0; i < room && text[i]; ++i) put_char(w, uint8_t(text[i]));
    return 0;
}

int win_printf(Window* w, int mode, const char* fmt, ...) {
    if (!w || w != win_top) return -1;
    char buf[450];
    va_list ap;
    va_start(ap, fmt);
    format_into(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (mode == 0) return win_puts(w, buf);

    CursorKeeper keep;
    const int cols = w->text_cols();
    std::size_t len = std::strlen(buf), pos = 0;
    while (pos < len) {
        if (w->cur_row >= w->text_rows()) scroll_up_one(w);
        std::size_t lf = pos;
        while (lf < len && buf[lf] != '\n') ++lf;
        std::size_t seg = lf - pos;  // the line up to its line feed
        std::size_t room = cols > w->cur_col ? std::size_t(cols - w->cur_col) : 0;
        std::size_t take = seg;
        if (seg > room) {
            // Cut at the last blank that fits, searching back from the edge.
            std::size_t k = room;
            while (k > 0 && buf[pos + k] != ' ') --k;
            if (buf[pos + k] == ' ')
                take = k;
            else
                take = w->cur_col == 0 ? room : 0;
        }
        for (std::size_t i = 0; i < take; ++i) {
            uint8_t c = uint8_t(buf[pos + i]);
            if (c >= 32) {
                if (w->cur_col < cols) put_char(w, c);
            } else if (c == 8) {
                if (w->cur_col > 0) --w->cur_col;
            } else if (c == 9) {
                int next = (w->cur_col / 8 + 1) * 8;
                w->cur_col = int16_t(next < cols ? next : cols);
            }
        }
        pos = lf;
        if (pos < len) {  // the line feed is obeyed
            ++w->cur_row;
            w->cur_col = 0;
            ++pos;
        }
    }
    return 0;
}

}  // namespace tarn
