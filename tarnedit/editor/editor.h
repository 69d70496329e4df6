// The built-in full-screen text editor of tarnedit: one call edits one file
// (or, through Alt-L, several in turn) inside a framed window over whatever
// the screen shows, and restores the screen when the user leaves.
#pragma once

#include <cstdint>

namespace tarn::edit {

// How the editor looks and behaves; passed by value.
struct EditSettings {
    int16_t text_fg, text_bg;      // the text area
    int16_t max_len;               // characters per line (the row width is one more)
    int16_t frame;                 // 0 none, else a drawbox style (-2 double line)
    int16_t editable;              // 0 makes the editor a viewer
    int16_t status_fg, status_bg;  // the frame, the title and the status line
    int16_t keep_backup;           // 1: a save first keeps the old file as NAME.bak
};

// The settings of the main menu's Edit items.
inline constexpr EditSettings kMenuEditSettings{15, 1, 256, -2, 1, 15, 4, 1};

// Results of edit_file.
inline constexpr int kEditDone = 0;
inline constexpr int kEditBadArgument = -1;  // a rectangle off the screen or too small, max_len < 1
inline constexpr int kEditNoScreenMemory = -2;  // nothing was drawn
inline constexpr int kEditCancelled = -8;  // Esc at "Create (Y/N/ESC) ? " for the first file

// Edits the file name (copied; an empty name is asked for first) in the
// rectangle top, left, bottom, right: with a frame, the frame takes rows top
// to bottom - 1 and the text lies inside it; the status line is row bottom.
// Returns when the user leaves, with the screen, the cursor position and a
// normal cursor shape restored.
int edit_file(const char* name, int top, int left, int bottom, int right, EditSettings settings);

// Configuration / Edit and Events / Edit: TARN.INI or EVENT.INI in the
// main menu's window, the cursor hidden afterwards.
void action_edit_config();
void action_edit_events();

}  // namespace tarn::edit
