// The box in the middle of the screen in which an action asks for a name or
// shows how far it has come.
#pragma once

namespace tarn {
struct Window;
}

namespace tarn::edit {

// Opens the box: a text area of 3 rows by 52 columns at row 9, column 13,
// bright white on red inside a double frame of the same colours. nullptr
// when memory runs out; the caller closes it with win_close.
Window* open_action_box();

}  // namespace tarn::edit
