// The modal widgets of the toolkit: the menu bar with its pull-downs, the
// message box, the pop-up pick list and the input fields. Each owns the
// keyboard until it returns and restores what it covered.
#pragma once

#include <cstdint>

namespace tarn {

using MenuAction = void (*)();

struct MenuBarEntry {
    const char* title;
    const char* const* items;  // pull-down item texts
    int nitems;                // 0: no pull-down
    int nshown;                // item rows the pull-down shows
    int fg, bg;                // pull-down colours
    int frame;                 // 0 none, -1 single, -2 double, else that character
    const MenuAction* actions;  // per item, or [0] for a heading without items;
                                // nullptr: the heading ends the menu
    const void* help;          // help lines; none in this program
};

// Runs the menu bar at row (three rows with a frame). Returns the index of
// the last current heading, -1 when memory runs out, -2 when the headings do
// not fit on 80 columns. last gets the result of the latest pull-down (an
// item, -1 Esc, -2 Left, -3 Right), -1 at start.
int menubar(const char* title, int row, int fg, int bg, const MenuBarEntry* entries, int n,
            int frame, int& last);

// The hot key of a heading, item or entry: its first non-blank character,
// upper-cased by subtracting 32 above code 90.
int hot_key(const char* text);

// A box with lines of text and buttons: kind 0 YES/NO, 1 OK/CANCEL,
// 2 YES/NO/CANCEL. Returns the chosen button, -1 when it cannot save the
// screen under it.
int msgbox(int kind, int row, int col, int frame, int fg, int bg, int bfg, int bbg,
           const char* const* lines, int nlines);

// A framed (or frameless) list of n entries; returns the index chosen, -1 for
// Esc.
int popup_list(int row, int col, const char* const* entries, int n, int fg, int bg, int frame,
               const char* title, int title_bottom, const void* help);

// Input fields at the cursor; each returns the key that ended the edit.
int field_input(int length, char* buf, int mode, int beep_on, int autoexit, int upper,
                int exitkey, int kind, const char* picture);
int long_input(int length, long& value, int mode, int beep_on, int exitkey, int autoexit);
int yn_input(int& value, int beep_on, int fg, int bg, int exitkey);
int num_input(int ndigits, int mask, int endchar, int beep_on, int delmode, int& value,
              int noautoexit, int min, int max);
int line_input(int maxlen, int start_empty, int mask, int endchar, int beep_on, int delmode,
               char* buf, int block_full, int fg, int bg, int width);
int picture_print(const char* picture, int mode, int fg, int bg, const char* format,
                  const char* text);

// Waits for a key through menukey without spinning: 0 and code = the
// character, or 1 and code = the scan code of an extended key.
int wait_menukey(int& code);

}  // namespace tarn
