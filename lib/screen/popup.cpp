// The pop-up rectangle of the modal widgets and their hot keys.

#include "screen/popup.h"

#include <new>

#include "screen/video.h"
#include "screen/widget_state.h"
#include "screen/widgets.h"
#include "util/text.h"

namespace tarn {

PopUp::PopUp(int t, int l, int height, int width)
    : top(t), left(l), bottom(t + height - 1), right(l + width - 1) {}

// Takes down the shadow first, then puts back the covered cells and the cursor. Without a save it
// returns at once, even if take_cursor() has hidden the cursor. With nested menus the cursor shows
// again only when the outermost one closes.
PopUp::~PopUp() {
    if (!saved_once_) return;
    drop_shadow();
    if (!keep_drawn_) restore();
    if (menu_) {
        if (--menulevel <= 0) {
            menulevel = 0;
            cursor_on();
        }
    } else if (cursor_taken_) {
        cursor_on();
    }
    if (cursor_taken_) curlocat(cursor_row_, cursor_col_);
}

void PopUp::take_cursor() {
    curget(cursor_row_, cursor_col_);
    cursor_off();
    cursor_taken_ = true;
}

bool PopUp::reserve() {
    try {
        // Two bytes a cell, character and attribute: 9 rows of 31 columns take 558 bytes.
        saved_.resize(std::size_t(bottom - top + 1) * std::size_t(right - left + 1) * 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    reserved_ = true;
    return true;
}

void PopUp::save() {
    if (!reserved_) return;
    savwindo(top, left, bottom, right, saved_.data());
    saved_once_ = true;
}

void PopUp::clear_and_frame(int fg, int bg, int frame) const {
    scroll(0, fg, bg, top, left, bottom, right, 0);
    if (frame) drawbox(top, left, bottom, right, fg, bg, frame);
}

void PopUp::make_shadow() {
    shadow_ = shadow_make(top, left, bottom - top + 1, right - left + 1);
}

void PopUp::open(int fg, int bg, int frame) {
    // Saving has to come first, or restore() would bring back the blank box instead of what it
    // covered.
    save();
    clear_and_frame(fg, bg, frame);
    make_shadow();
}

void PopUp::enter_menu() {
    menu_ = true;
    ++menulevel;
}

void PopUp::drop_shadow() {
    if (!shadow_) return;
    // A rectangle that stays drawn keeps what its shadow covers too.
    if (keep_drawn_) shadow_->state = kShadowUnusable;
    shadow_drop(shadow_);
    shadow_ = nullptr;
}

void PopUp::restore() const {
    if (saved_once_) rstwindo(top, left, bottom, right, saved_.data());
}

// --- Keys --------------------------------------------------------------------------------

int wait_menukey(int& code) {
    for (;;) {
        // menukey() polls and runs the idle hook, so the hook keeps running while a box or list
        // waits for a key.
        int r = menukey(code);
        if (r >= 0) return r;
        screen::console().wait_key(100);
    }
}

int read_menu_key() {
    int code;
    // Special keys come back negative and plain ones positive; 0 stands for a key getkey() has
    // already refused with a beep.
    return wait_menukey(code) == 1 ? -code : code;
}

// --- Hot keys ---------------------------------------------------------------------------

int hot_key(const char* text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    int c = uint8_t(*text);
    return c > 90 ? c - 32 : c;
}

void HotKeys::add(const char* text) {
    int k = hot_key(text);
    // One shared key turns off all hot keys of the list. The key is stored even so, which keeps
    // positions in keys_ equal to entry numbers.
    for (int other : keys_)
        if (other == k) distinct_ = false;
    keys_.push_back(k);
}

int HotKeys::find(int key) const {
    if (!distinct_ || key <= 0) return -1;
    int want = text::upper(key);
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == want) return int(i);
    return -1;
}

Step HotKeys::choose(int key, int& index) const {
    if (key == 0) return Step::kGoOn;
    int hit = find(key);
    if (hit < 0) return Step::kRefused;
    index = hit;
    return Step::kDone;
}

}  // namespace tarn
