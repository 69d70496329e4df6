// The two full-screen nodelist tools of tarnedit: the record editor of the
// TOVE nodelist (Nodelist / Primary) and the browser of the compiled FidoNet
// nodelist (Nodelist / Secondary), and the prompt box the browser asks with.
// Both work on the files of the current folder and run inside the caller's
// save and restore of the whole screen.
#pragma once

namespace tarn::edit {

// Shows, steps through, edits, adds, deletes and finds the records of
// nodelist.dat (created empty when missing). Returns on Esc.
void edit_tove_nodelist();

// Shows rezevavo.dat one system at a time, finds systems by sysop name or by
// net/node, and copies the shown one into nodelist.dat and linker.ctl.
// Returns on Esc. The record shown is kept from one call to the next.
void browse_fido_nodelist();

// Forgets the record the browser showed last, as at program start (for
// tests that run the browser more than once).
void reset_fido_browser();

// Shows n lines in a box at (row, col) with the frame kind of win_open
// (0 none, 1 single, 2 double) in fg on bg, and reads one field of length
// characters into buffer (which holds length + 1 bytes) at text position
// (in_row, in_col), with the mode, kind and picture of field_input. Returns
// the length of the text in buffer, -2 when the box would not fit on the
// screen, -1 when its window cannot be had. The screen under the box and the
// cursor position are restored.
int prompt_box(int row, int col, const char* const* lines, int n, int fg, int bg, int frame,
               int in_row, int in_col, int length, char* buffer, int mode, int kind,
               const char* picture);

}  // namespace tarn::edit
