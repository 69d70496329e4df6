/*
 * Keeps a text screen in memory as pairs of character and attribute bytes and turns console keys
 * into codes for the widgets. The writers and rectangle routines change just vram and the cursor
 * in video_state; screen_flush() hands both to the console, and the key functions call it before
 * they look for a key, so drawing shows up by then. Keys run from the console through kbd_read()
 * and getkey() to menukey(), which polls instead of waiting. All of this state is global and has
 * no lock.
 */
#include "screen/video.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/keys.h"

namespace tarn {

uint8_t vram[kCells * 2] = {};
VideoState video_state;

int screen_last_row = kLastRow;
int screen_last_col = kLastCol;
int snow_check = 1;
int tab_width = 8;
int menulevel = 0;
int dlg_mult = 1;
int capslk_sw = 0, numlk_sw = 0;

namespace {

screen::CursorShape g_shape;
void (*g_idle)() = nullptr;

int cur_row() { return video_state.cursor >> 8; }
int cur_col() { return video_state.cursor & 0xFF; }

// Sets the packed cursor and its byte offset together, since the writers draw at cursor_offset
// while cur_row() and cur_col() read cursor. With 80 columns, row 2, column 5 gives 0x0205 and 330
// past page_offset. The position is not checked against the screen here.
void set_cursor(int row, int col) {
    video_state.cursor = uint16_t((row & 0xFF) << 8 | (col & 0xFF));
    video_state.cursor_offset = uint16_t(video_state.page_offset + 2 * (row * kCols + col));
}

// One cell by its byte offset; offsets outside video memory are dropped.
void put(int off, int ch, int attr) {
    if (off < 0 || off + 1 >= kCells * 2) return;
    vram[off] = uint8_t(ch);
    if (attr >= 0) vram[off + 1] = uint8_t(attr);
}

void put_rc(int r, int c, int ch, int attr) {
    // The column needs its own test: column kCols of one row would otherwise land in column 0 of
    // the next.
    if (r < 0 || r >= kRows || c < 0 || c >= kCols) return;
    put(2 * (r * kCols + c), ch, attr);
}

// Cursor after a string writer wrote count cells from the cursor.
void advance_by(int count) {
    int row = cur_row(), col = cur_col() + count;
    if (col >= kCols) {
        row += col / kCols;
        col %= kCols;
    }
    // Unlike curadv(), running off the end does not scroll; the cursor stops at the start of the
    // last row.
    if (row > kLastRow) {
        row = kLastRow;
        col = 0;
    }
    set_cursor(row, col);
}

void scroll_screen_up() {
    std::memmove(vram, vram + 2 * kCols, 2 * kCols * (kRows - 1));
    // The move leaves the last row's old cells in place, so the new blank row takes the colour of
    // that row's first cell.
    uint8_t a = vram[2 * kCols * kLastRow + 1];
    for (int c = 0; c < kCols; ++c) put_rc(kLastRow, c, ' ', a);
}

// Writes n characters of str (stopping at its end when stop_at_nul) from the
// cursor; returns how many were written.
int write_run(const char* str, int fg, int bg, int n, bool stop_at_nul, bool tabs_blank) {
    uint8_t a = make_attr(fg, bg);
    // The offset is read once and cells follow on in memory, so a long run continues on the next
    // row. Characters past the end of video memory are dropped by put() but still counted.
    int off = video_state.cursor_offset;
    int i = 0;
    for (; i < n; ++i) {
        char c = str[i];
        if (stop_at_nul && c == '\0') break;
        if (tabs_blank && c == '\t') c = ' ';
        put(off + 2 * i, uint8_t(c), a);
    }
    advance_by(i);
    return i;
}

// Sets no upper bound: a window may hang over the right or bottom edge, and savwindo() and
// rstwindo() deal with such cells one by one.
bool rect_ok(int top, int left, int bottom, int right) {
    return top >= 0 && bottom >= top && left >= 0 && right >= left;
}

}  // namespace

// Background goes to bits 4 to 6 and the low four bits of fg below it; fg 16 to 31 means the same
// colour blinking. fg 14 on bg 1 gives 0x1E, and fg 30 gives 0x9E.
uint8_t make_attr(int fg, int bg) {
    int a = ((bg & 7) << 4) | (fg & 15);
    if (fg >= 16 && fg <= 31) a |= 0x80;
    return uint8_t(a);
}

// --- Cursor and video state ---------------------------------------------------

void qvideo() { set_cursor(cur_row(), cur_col()); }

void curlocat(int row, int col) { set_cursor(row, col); }

void curget(int& row, int& col) {
    row = cur_row();
    col = cur_col();
    set_cursor(row, col);
}

void getscmod(int& mode, int& columns, int& page) {
    mode = video_state.mode;
    columns = video_state.columns;
    page = video_state.page;
}

// Moves one cell on, and at the end of the last row scrolls the whole screen up to make room.
void curadv() {
    int row = cur_row(), col = cur_col() + 1;
    if (col >= kCols) {
        col = 0;
        ++row;
    }
    if (row > kLastRow) {
        scroll_screen_up();
        row = kLastRow;
        col = 0;
    }
    set_cursor(row, col);
}

int curleft() {
    if (cur_col() == 0) return -1;
    set_cursor(cur_row(), cur_col() - 1);
    return 0;
}

int curup() {
    if (cur_row() == 0) return -1;
    set_cursor(cur_row() - 1, cur_col());
    return 0;
}

int curdown() {
    if (cur_row() >= kLastRow) return -1;
    set_cursor(cur_row() + 1, cur_col());
    return 0;
}

int curtype(int hide, int start, int end) {
    if (start < 0 || start > 13 || end < 0 || end > 13) return -1;
    g_shape.hidden = hide != 0;
    g_shape.start = start;
    g_shape.end = end;
    return 0;
}

void cursor_on() {
    if (ismono())
        curtype(0, 11, 12);
    else
        curtype(0, 6, 7);
}

void cursor_off() { curtype(1, 0, 0); }

int ismono() { return screen::console().mono() ? 1 : 0; }
int iscolour() { return ismono() ? 0 : 1; }

screen::CursorShape cursor_shape() { return g_shape; }

// --- Character output -----------------------------------------------------------

void wrtchatr(int n, int ch, int fg, int bg) {
    uint8_t a = make_attr(fg, bg);
    for (int i = 0; i < n; ++i) put(video_state.cursor_offset + 2 * i, ch, a);
}

void wrtch(int n, int ch) {
    for (int i = 0; i < n; ++i) put(video_state.cursor_offset + 2 * i, ch, -1);
}

void colrprtc(int ch, int fg, int bg) { put(video_state.cursor_offset, ch, make_attr(fg, bg)); }

void colrprta(int ch, int fg, int bg) {
    colrprtc(ch, fg, bg);
    curadv();
}

void colrprts(const char* str, int fg, int bg) {
    write_run(str, fg, bg, int(std::strlen(str)), true, false);
}

int colrprtn(const char* str, int fg, int bg, int n) {
    return write_run(str, fg, bg, n, true, false);
}

// Writes n cells even past a terminating null, so str has to hold n characters.
void colrprtb(const char* str, int fg, int bg, int n) { write_run(str, fg, bg, n, false, false); }

int editprtn(const char* str, int fg, int bg, int n) {
    return write_run(str, fg, bg, n, true, true);
}

void editprtb(const char* str, int fg, int bg, int n) { write_run(str, fg, bg, n, false, true); }

void printat(const char* str, int fg, int bg, int row, int col) {
    curlocat(row, col);
    colrprts(str, fg, bg);
}

void printat2(int row, int col, int fg, int bg, const char* str) { printat(str, fg, bg, row, col); }

void wrtchtty(int ch) {
    switch (ch) {
        case '\a':
            beep();
            return;
        case '\b':
            // Backspace moves without erasing, and from column 0 it goes to the end of the row
            // above; in the top left corner it does nothing.
            if (cur_col() > 0)
                set_cursor(cur_row(), cur_col() - 1);
            else if (cur_row() > 0)
                set_cursor(cur_row() - 1, kLastCol);
            return;
        case '\r':
            set_cursor(cur_row(), 0);
            return;
        case '\n':
            // A line feed keeps the column, which is why colrprtf() sends a carriage return after
            // it.
            if (cur_row() >= kLastRow)
                scroll_screen_up();
            else
                set_cursor(cur_row() + 1, cur_col());
            return;
        default:
            put(video_state.cursor_offset, ch, -1);
            curadv();
    }
}

void colrprtf(int mode, int fg, int bg, const char* fmt, ...) {
    char buf[152];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (mode == 0) {
        colrprts(buf, fg, bg);
        return;
    }
    for (const char* p = buf; *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c >= 32) {
            colrprta(c, fg, bg);
        } else if (c == '\t') {
            // Writes at least one blank, so from column 5 it fills three and from column 8 it
            // fills eight.
            do colrprta(' ', fg, bg);
            while (cur_col() % 8 != 0);
        } else {
            wrtchtty(c);
            if (c == '\n') wrtchtty('\r');
        }
    }
}

// A negative n clears backwards, start cell included, and goes on across row ends: with 80
// columns, row 3, column 2 and n = -5 clears three cells there and the last two of row 2. Returns
// the number cleared, which is smaller when an end of the screen is reached; colours and cursor
// stay.
int erasechr(int row, int col, int n) {
    if (row < 0 || row > kLastRow) return -1;
    if (col < 0 || col > kLastCol) return -2;
    int pos = row * kCols + col, count = 0;
    int step = n > 0 ? 1 : -1;
    for (int i = 0; i < (n > 0 ? n : -n); ++i) {
        if (pos < 0 || pos >= kCells) break;
        put(2 * pos, ' ', -1);
        ++count;
        pos += step;
    }
    return count;
}

// --- Rectangles ---------------------------------------------------------------------

int paintattr(int top, int left, int bottom, int right, int fg, int bg) {
    int h = bottom - top + 1, w = right - left + 1;
    if (left < 0 || left > kLastCol || top < 0 || top > kLastRow || h < 1 || h > kRows || w < 1 ||
        w > kCols)
        return -1;
    // The loop below writes to vram without put(), so a rectangle that hangs over an edge is
    // refused and not clipped.
    if (bottom > kLastRow || right > kLastCol) return -1;
    uint8_t a = make_attr(fg, bg);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) vram[2 * (r * kCols + c) + 1] = a;
    return 0;
}

void drawbox(int top, int left, int bottom, int right, int fg, int bg, int style) {
    int saved = video_state.cursor;
    int tl, tr, bl, br, hz, vt;
    if (style == -1) {
        tl = 0xDA, tr = 0xBF, bl = 0xC0, br = 0xD9, hz = 0xC4, vt = 0xB3;
    } else if (style == -2) {
        tl = 0xC9, tr = 0xBB, bl = 0xC8, br = 0xBC, hz = 0xCD, vt = 0xBA;
    } else {
        tl = tr = bl = br = hz = vt = style & 0xFF;
    }
    int run = left == right ? 1 : right - left - 1;
    // A top or bottom edge: its two corners and the line between them.
    auto edge = [&](int row, int first, int last) {
        curlocat(row, left);
        wrtchatr(1, first, fg, bg);
        if (run > 0) {
            curlocat(row, left + 1);
            wrtchatr(run, hz, fg, bg);
        }
        curlocat(row, right);
        wrtchatr(1, last, fg, bg);
    };
    edge(top, tl, tr);
    for (int r = top + 1; r < bottom; ++r) {
        curlocat(r, left);
        wrtchatr(1, vt, fg, bg);
        curlocat(r, right);
        wrtchatr(1, vt, fg, bg);
    }
    edge(bottom, bl, br);
    set_cursor(saved >> 8, saved & 0xFF);
}

void wborder(int top, int left, int bottom, int right, int fg, int bg, int dbl) {
    // The same frame; callers keep right - left >= 2.
    drawbox(top, left, bottom, right, fg, bg, dbl ? -2 : -1);
}

int clrscrn() {
    for (int i = 0; i < kCells; ++i) {
        vram[2 * i] = ' ';
        vram[2 * i + 1] = 0x07;
    }
    set_cursor(0, 0);
    return 0;
}

int scroll(int lines, int fg, int bg, int top, int left, int bottom, int right, int down) {
    int cols = video_state.columns;
    if (left > cols || right > cols || lines < 0 || lines > bottom - top + 1 || top < 0 ||
        bottom > kLastRow || right < 0 || bottom < top || left < 0 || right < left ||
        (top == bottom && lines > 1))
        return -1;
    if (right > kLastCol) right = kLastCol;
    if (left > kLastCol) return 0;
    uint8_t a = make_attr(fg, bg);
    int h = bottom - top + 1, w = right - left + 1;
    // Zero lines means clear the whole rectangle; so does a count equal to its height, as no row
    // would be left to move.
    if (lines == 0 || lines >= h) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) put_rc(r, c, ' ', a);
        return 0;
    }
    if (!down) {
        // Working from the top reads a row before it is overwritten; scrolling down needs the
        // reverse order. With rows 5 to 9 and 2 lines, rows 7 to 9 go to 5 to 7, then 8 and 9 are
        // blanked.
        for (int r = top; r <= bottom - lines; ++r)
            std::memmove(vram + 2 * (r * kCols + left), vram + 2 * ((r + lines) * kCols + left),
                         std::size_t(2 * w));
        for (int r = bottom - lines + 1; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) put_rc(r, c, ' ', a);
    } else {
        for (int r = bottom; r >= top + lines; --r)
            std::memmove(vram + 2 * (r * kCols + left), vram + 2 * ((r - lines) * kCols + left),
                         std::size_t(2 * w));
        for (int r = top; r < top + lines; ++r)
            for (int c = left; c <= right; ++c) put_rc(r, c, ' ', a);
    }
    return 0;
}

void scrtomem(int n, int vidoff, uint8_t* buf) {
    for (int i = 0; i < 2 * n; ++i) {
        int off = vidoff + i;
        buf[i] = (off >= 0 && off < kCells * 2) ? vram[off] : 0;
    }
}

void memtoscr(int n, int vidoff, const uint8_t* buf) {
    for (int i = 0; i < 2 * n; ++i) {
        int off = vidoff + i;
        if (off >= 0 && off < kCells * 2) vram[off] = buf[i];
    }
}

int savwindo(int top, int left, int bottom, int right, uint8_t* buf) {
    // In modes 4 to 6, the graphics modes, there are no character cells to copy.
    if (video_state.mode >= 4 && video_state.mode <= 6) return -1;
    if (!rect_ok(top, left, bottom, right)) return -1;
    int w = right - left + 1;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            uint8_t* d = buf + 2 * ((r - top) * w + (c - left));
            if (r < kRows && c < kCols) {
                d[0] = vram[2 * (r * kCols + c)];
                d[1] = vram[2 * (r * kCols + c) + 1];
            } else {
                // Cells off the screen are stored as blanks to keep the row width in buf;
                // rstwindo() skips them.
                d[0] = ' ';
                d[1] = 0x07;
            }
        }
    return 0;
}

int rstwindo(int top, int left, int bottom, int right, const uint8_t* buf) {
    if (video_state.mode >= 4 && video_state.mode <= 6) return -1;
    if (!rect_ok(top, left, bottom, right)) return -1;
    int w = right - left + 1;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const uint8_t* s = buf + 2 * ((r - top) * w + (c - left));
            put_rc(r, c, s[0], s[1]);
        }
    return 0;
}

int swpwindo(int top, int left, int bottom, int right, uint8_t* buf) {
    if (!rect_ok(top, left, bottom, right)) return -1;
    std::size_t n = std::size_t(bottom - top + 1) * std::size_t(right - left + 1) * 2;
    std::vector<uint8_t> tmp(n);
    // The screen is copied out before buf is drawn, because buf receives the old picture last.
    savwindo(top, left, bottom, right, tmp.data());
    rstwindo(top, left, bottom, right, buf);
    std::memcpy(buf, tmp.data(), n);
    return 0;
}

// Unpacks little-endian 16-bit words into cells. 0x1BFF opens and ends the data, 0x001B is
// followed by a value and a repeat count, and 0xFFFF stands for a plain 0x001B. So 0x1BFF, 0x001B,
// 0x0720, 3, 0x1BFF gives three cells of 0x20, 0x07. Data that ends early stops the work but still
// returns 0, as does a full dst.
int scr_unpack(uint8_t* dst, std::size_t dst_size, const uint8_t* src, std::size_t src_size) {
    auto word = [&](std::size_t i) -> int {
        if (2 * i + 1 >= src_size) return -1;
        return src[2 * i] | src[2 * i + 1] << 8;
    };
    if (word(0) != 0x1BFF) return -1;
    std::size_t out = 0;
    auto cell = [&](int v) {
        if (out + 1 < dst_size) {
            dst[out] = uint8_t(v);
            dst[out + 1] = uint8_t(v >> 8);
        }
        out += 2;
    };
    for (std::size_t i = 1;;) {
        int w = word(i);
        if (w < 0 || w == 0x1BFF) break;
        if (w == 0x001B) {
            int v = word(i + 1), count = word(i + 2);
            if (v < 0 || count < 0) break;
            // count comes from the data and can reach 65535, so the loop also stops when dst is
            // full.
            for (int k = 0; k < count && out + 1 < dst_size; ++k) cell(v);
            i += 3;
        } else if (w == 0xFFFF) {
            cell(0x001B);
            ++i;
        } else {
            cell(w);
            ++i;
        }
        if (out + 1 >= dst_size && out >= dst_size) break;
    }
    return 0;
}

// --- Keyboard ---------------------------------------------------------------------------

void screen_flush() {
    screen::console().present(vram, cur_row(), cur_col(), g_shape);
}

int kbd_ready() {
    screen_flush();
    return screen::console().wait_key(0) ? 1 : 0;
}

int kbd_read(int& code) {
    screen_flush();
    int16_t k = screen::console().take_key();
    // The console gives special keys as negative numbers; code is made positive, and the return
    // value 1 tells them apart.
    if (k < 0) {
        code = -k;
        return 1;
    }
    code = k;
    return 0;
}

void set_idle_hook(void (*hook)()) { g_idle = hook; }

// Returns a negative code for a special key, 0 for a character that cls does not allow, and the
// character otherwise. Class 1 takes letters and white space, class 2 digits and the blank; a
// class other than 0 to 2 lets everything through.
int getkey(int cls) {
    screen_flush();
    while (!screen::console().wait_key(100)) {
        if (g_idle) g_idle();
        screen_flush();
    }
    int code;
    if (kbd_read(code)) return -code;
    // Taken before the class test, since class 2 would refuse both.
    if (code == keys::kBackspace || code == keys::kEnter) return code;
    bool ok;
    unsigned char c = uint8_t(code);
    bool ascii = c < 128;
    bool upper = ascii && std::isupper(c), lower = ascii && std::islower(c);
    bool digit = ascii && std::isdigit(c), space = ascii && std::isspace(c);
    bool punct = ascii && std::ispunct(c);
    switch (cls) {
        case 0: ok = upper || lower || digit || space || punct || c == keys::kEsc; break;
        case 1: ok = upper || lower || space; break;
        case 2: ok = digit || c == ' '; break;
        default: ok = true;
    }
    if (!ok) {
        beep();
        return 0;
    }
    return code;
}

int menukey(int& code) {
    if (g_idle) g_idle();
    // Checked first so that getkey() finds a key waiting and does not block.
    if (!kbd_ready()) return -1;
    int k = getkey(0);
    if (k < 0) {
        code = -k;
        return 1;
    }
    code = k;
    return 0;
}

// Caps Lock and Num Lock cannot be read from a terminal: they read as off.
int shiftstate() { return 0; }
int capslock_on() { return (shiftstate() & kShiftCapsLock) ? 1 : 0; }
int numlock_on() { return (shiftstate() & kShiftNumLock) ? 1 : 0; }

// --- Sound --------------------------------------------------------------------------------

void sound(int freq, int ticks) {
    // The speaker is the terminal bell; the tone lasts its ticks of 55 ms. A
    // key pressed meanwhile stays queued.
    if (freq != 0) screen::console().bell();
    if (ticks > 0) {
        screen_flush();
        screen::console().pause(ticks * 55);
    }
}

// Holds the program for 4 * 55 = 220 ms, beep_short() for 110.
void beep() { sound(500, 4); }
void beep_short() { sound(500, 2); }

}  // namespace tarn
