// The screen, keyboard and sound layer: the 80 x 25 text screen as video
// memory (character and attribute bytes, cell (r, c) at byte 2 * (80r + c)),
// the cursor, rectangles, the keyboard and the speaker, with the operations,
// arguments and results the whole toolkit was written against.
//
// Colours are a foreground 0-15 (16-31: the same colour blinking) and a
// background 0-7 (8-15 fold to 0-7). Rows and columns count from 0, row
// first. Nothing here writes outside video memory: cells that would lie off
// the screen are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/console.h"

namespace tarn {

// Video memory.
extern uint8_t vram[kCells * 2];

struct VideoState {
    uint8_t mode = 3;  // 80 x 25 colour text
    uint8_t no_snow = 1;
    uint8_t page = 0;
    uint16_t display_segment = 0xB800;
    uint16_t page_offset = 0;
    uint16_t cursor_offset = 0;
    uint16_t ctrl_port = 0x3D4;
    uint16_t cursor = 0;  // row in the high byte, column in the low byte
    uint16_t columns = kCols;
};
extern VideoState video_state;

// Toolkit switches.
extern int screen_last_row;  // 24
extern int screen_last_col;  // 79
extern int snow_check;       // 1; there is no snow to avoid here
extern int tab_width;        // 8
extern int menulevel;        // nesting depth of active menus
extern int dlg_mult;         // growth step of exploding message boxes
extern int capslk_sw, numlk_sw;

// The attribute byte of a colour pair.
uint8_t make_attr(int fg, int bg);

// --- Cursor and video state ---------------------------------------------------
void qvideo();
void curlocat(int row, int col);
void curget(int& row, int& col);
void getscmod(int& mode, int& columns, int& page);
void curadv();
int curleft();
int curup();
int curdown();
// 0, or -1 unless 0 <= start <= 13 and 0 <= end <= 13 (shape unchanged).
int curtype(int hide, int start, int end);
// The normal cursor: lines 6-7, 11-12 on a monochrome display (the shape
// the menus and boxes leave).
void cursor_on();
void cursor_off();
int ismono();
int iscolour();
screen::CursorShape cursor_shape();

// --- Character output -----------------------------------------------------------
void wrtchatr(int n, int ch, int fg, int bg);
void wrtch(int n, int ch);
void colrprtc(int ch, int fg, int bg);
void colrprta(int ch, int fg, int bg);
void colrprts(const char* str, int fg, int bg);
int colrprtn(const char* str, int fg, int bg, int n);
void colrprtb(const char* str, int fg, int bg, int n);
int editprtn(const char* str, int fg, int bg, int n);
void editprtb(const char* str, int fg, int bg, int n);
void printat(const char* str, int fg, int bg, int row, int col);
void printat2(int row, int col, int fg, int bg, const char* str);
void wrtchtty(int ch);
// Formats into 152 bytes (at most 151 characters). Mode 0 writes the text
// as colrprts; other modes character by character, obeying control
// characters.
void colrprtf(int mode, int fg, int bg, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
// Blanks |n| cells from (row, col), forward for n > 0, backward for n < 0.
// Returns the count, -1 for a row outside 0-24, -2 for a column outside 0-79.
int erasechr(int row, int col, int n);

// --- Rectangles ---------------------------------------------------------------------
int paintattr(int top, int left, int bottom, int right, int fg, int bg);
void drawbox(int top, int left, int bottom, int right, int fg, int bg, int style);
void wborder(int top, int left, int bottom, int right, int fg, int bg, int dbl);
int clrscrn();
int scroll(int lines, int fg, int bg, int top, int left, int bottom, int right, int down);
void scrtomem(int n, int vidoff, uint8_t* buf);
void memtoscr(int n, int vidoff, const uint8_t* buf);
// buf holds (bottom - top + 1) x (right - left + 1) cells of two bytes.
int savwindo(int top, int left, int bottom, int right, uint8_t* buf);
int rstwindo(int top, int left, int bottom, int right, const uint8_t* buf);
int swpwindo(int top, int left, int bottom, int right, uint8_t* buf);
// Unpacks a packed screen image (16-bit little-endian words, marker 1BFFh)
// into dst, writing at most dst_size bytes and reading at most src_size.
// 0, or -1 when src does not begin with the marker (nothing written).
int scr_unpack(uint8_t* dst, std::size_t dst_size, const uint8_t* src, std::size_t src_size);

// --- Keyboard ---------------------------------------------------------------------------
int kbd_ready();
int kbd_read(int& code);
int getkey(int cls);
int menukey(int& code);
// The BIOS shift-state bits; a terminal reports none of them, so shiftstate
// is always 0.
enum : int { kShiftNumLock = 0x20, kShiftCapsLock = 0x40 };
int shiftstate();
int capslock_on();
int numlock_on();
// Called while getkey and menukey wait; does nothing unless set.
void set_idle_hook(void (*hook)());

// --- Sound --------------------------------------------------------------------------------
void sound(int freq, int ticks);
void beep();
void beep_short();

// Shows the screen now (it is shown anyway whenever the program waits).
void screen_flush();

}  // namespace tarn
