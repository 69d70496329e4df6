// The modal widgets of the toolkit: the menu bar with its pull-downs, the
// message box, the pop-up pick list and the input fields. Each owns the
// keyboard until it returns and restores what it covered.
#pragma once

#include <cstdint>

namespace tarn {

// The widgets' results and arguments by name. Each is a plain enum over int,
// so the values pass and compare as the numbers callers have always used.

// What a pull-down ends with (menubar's last): an item index, or one of these.
enum PulldownResult : int { kPullEsc = -1, kPullLeft = -2, kPullRight = -3 };
// menubar's results other than a heading's index.
enum MenuBarResult : int { kBarNoHeading = -1, kBarNoMemory = -1, kBarTooWide = -2 };
// The button sets of msgbox; it returns the index of the button chosen, left
// to right, or kBoxNoMemory.
enum MsgBoxKind : int { kBoxYesNo = 0, kBoxOkCancel = 1, kBoxYesNoCancel = 2 };
enum MsgBoxResult : int { kBoxNoMemory = -1 };
// popup_list: the index chosen, or kListEsc (also for no entries or memory).
enum PickListResult : int { kListEsc = -1 };
// field_input's modes and kinds.
enum FieldMode : int { kFieldEdit = 0, kFieldEmpty = 1, kFieldRequired = 2 };
enum FieldKind : int { kFieldAnyKey = -1, kFieldText = 0, kFieldNumeric = 2 };
// long_input's refusal.
enum LongInputResult : int { kLongNoMemory = -1 };
// yn_input's values (0 is blank) and the results of Y and N.
enum YesNo : int { kYnBlank = 0, kYnYes = 1, kYnNo = 2 };
// num_input's results other than the ending key.
enum NumInputResult : int {
    kNumBadDigits = -1,  // ndigits outside 1-6
    kNumFull = -2,       // the last digit was typed
    kNumBadRange = -3,   // max < min
    kNumBelowMin = -4,
    kNumAboveMax = -5,
};
// line_input's results other than the ending key.
enum LineInputResult : int {
    kLineBadLength = -1,  // maxlen outside 1-2000
    kLineFull = -2,       // a character was typed in the last position
};
// The bits of the exit-key mask of num_input and line_input.
enum ExitKeyBits : int {
    kExitEnter = 1, kExitPgDn = 2, kExitPgUp = 4, kExitTab = 8, kExitShiftTab = 16,
    kExitHome = 32, kExitEnd = 64, kExitLeft = 128, kExitRight = 256, kExitUp = 512,
    kExitDown = 1024,
};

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
// the last current heading, kBarNoMemory, or kBarTooWide when the headings
// do not fit on 80 columns. last gets the result of the latest pull-down (an
// item or a PulldownResult), -1 at start.
int menubar(const char* title, int row, int fg, int bg, const MenuBarEntry* entries, int n,
            int frame, int& last);

// The hot key of a heading, item or entry: its first non-blank character,
// upper-cased by subtracting 32 above code 90.
int hot_key(const char* text);

// A box with lines of text and buttons of a MsgBoxKind. Returns the chosen
// button, kBoxNoMemory when it cannot save the screen under it.
int msgbox(int kind, int row, int col, int frame, int fg, int bg, int bfg, int bbg,
           const char* const* lines, int nlines);

// A framed (or frameless) list of n entries; returns the index chosen,
// kListEsc for Esc.
int popup_list(int row, int col, const char* const* entries, int n, int fg, int bg, int frame,
               const char* title, int title_bottom, const void* help);

// Input fields at the cursor; each returns the key that ended the edit.
// field_input: mode a FieldMode, kind a FieldKind; buf holds length + 1 bytes
// and is written only when the value changed.
int field_input(int length, char* buf, int mode, int beep_on, int autoexit, int upper,
                int exitkey, int kind, const char* picture);
// Or kLongNoMemory.
int long_input(int length, long& value, int mode, int beep_on, int exitkey, int autoexit);
// value a YesNo; Y and N return kYnYes and kYnNo, a key the key reader
// refused 0.
int yn_input(int& value, int beep_on, int fg, int bg, int exitkey);
// mask of ExitKeyBits; or a NumInputResult. Backspace deletes with delmode
// 0 or 2, Del with 1 or 2.
int num_input(int ndigits, int mask, int endchar, int beep_on, int delmode, int& value,
              int noautoexit, int min, int max);
// mask of ExitKeyBits; or a LineInputResult. buf holds maxlen + 1 bytes.
// Backspace deletes with delmode 2 or -1, Del with 1 or 2.
int line_input(int maxlen, int start_empty, int mask, int endchar, int beep_on, int delmode,
               char* buf, int block_full, int fg, int bg, int width);
int picture_print(const char* picture, int mode, int fg, int bg, const char* format,
                  const char* text);

// Waits for a key through menukey without spinning: 0 and code = the
// character, or 1 and code = the scan code of an extended key.
int wait_menukey(int& code);

}  // namespace tarn
