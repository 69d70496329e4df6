// What the modal widgets share: the rectangle they pop up over the screen and
// the normal cursor they leave behind.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "screen/window.h"

namespace tarn {

// A rectangle a modal widget pops up, set up step by step and taken down in
// one place when it goes out of scope: its shadow dropped, what lay under it
// put back, the menu level counted down and the cursor returned. What was
// never set up is not taken down; a pop-up whose save area was never taken
// leaves everything as it is.
class PopUp {
public:
    PopUp(int top, int left, int height, int width);
    ~PopUp();
    PopUp(const PopUp&) = delete;
    PopUp& operator=(const PopUp&) = delete;

    // Remembers where the cursor is and hides it; at the end it comes back
    // there with the normal shape.
    void take_cursor();
    // Allocates the save area; false when memory runs out.
    bool reserve();
    // Saves what lies under the rectangle; clears it to fg on bg and frames
    // it (frame 0: none); gives it its shadow. open does all three.
    void save();
    void clear_and_frame(int fg, int bg, int frame) const;
    void make_shadow();
    void open(int fg, int bg, int frame);
    // Counts the pop-up as a menu: menulevel goes up now and down at the end,
    // and the cursor gets the normal shape only when the outermost menu ends.
    void enter_menu();
    // At the end the rectangle stays on the screen; only its shadow record
    // goes.
    void keep_drawn() { keep_drawn_ = true; }
    void drop_shadow();
    // Puts back what lay under the rectangle.
    void restore() const;

    const int top, left, bottom, right;

private:
    std::vector<uint8_t> saved_;
    bool reserved_ = false, saved_once_ = false, menu_ = false, keep_drawn_ = false;
    bool cursor_taken_ = false;
    int cursor_row_ = 0, cursor_col_ = 0;
    Shadow* shadow_ = nullptr;
};

// The length of a heading, item or title; 0 for none.
inline int text_len(const char* s) { return s ? int(std::strlen(s)) : 0; }

// The next key through wait_menukey, an extended key as its negative code
// (as keys.h names them).
int read_menu_key();

}  // namespace tarn
