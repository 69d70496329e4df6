// The pop-up pick list.

#include <algorithm>

#include "screen/keys.h"
#include "screen/popup.h"
#include "screen/video.h"
#include "screen/widget_state.h"
#include "screen/widgets.h"

namespace tarn {

Step apply_key(ListChoice& s, const HotKeys& hot, int key) {
    switch (key) {
        // Adding n before taking the remainder keeps the value from going negative: from entry 0
        // of 5, Up gives (0 + 5 - 1) % 5 = 4. n has to be at least 1, which popup_list() sees to.
        case keys::kUp: s.cur = (s.cur + s.n - 1) % s.n; return Step::kGoOn;
        case keys::kDown:
        case keys::kSpace: s.cur = (s.cur + 1) % s.n; return Step::kGoOn;
        case keys::kEnter: s.result = s.cur; return Step::kDone;
        case keys::kEsc: s.result = kListEsc; return Step::kDone;
    }
    // A hot key chooses its entry at once, wherever the bar stands.
    return hot.choose(key, s.result);
}

namespace {

// Where a list's parts stand: the entries' first row, the title's row (-1
// without a title) and the box's height.
struct ListRows {
    int entries, title, height;
};

ListRows list_rows(int row, int n, bool framed, bool has_title, bool title_bottom) {
    // A framed list puts its title into the frame line itself, so the title adds no row: row 5
    // with 3 entries and a bottom title gives entries from row 6, title row 9 and height 5.
    if (framed) return {row + 1, !has_title ? -1 : title_bottom ? row + n + 1 : row, n + 2};
    if (!has_title) return {row, -1, n};
    if (!title_bottom) return {row + 1, row, n + 1};
    return {row, row + n, n + 1};
}

}  // namespace

int popup_list(int row, int col, const char* const* entries, int n, int fg, int bg, int frame,
               const char* title, int title_bottom, const void* /*help*/) {
    if (n < 1) return kListEsc;
    int maxw = text_len(title);
    HotKeys hot;
    for (int i = 0; i < n; ++i) {
        maxw = std::max(maxw, text_len(entries[i]));
        hot.add(entries[i]);
    }
    bool has_title = title && *title;
    int f = frame ? 1 : 0;
    ListRows at = list_rows(row, n, f != 0, has_title, title_bottom != 0);
    int w = maxw + 2 * f;
    PopUp box(row, col, at.height, w);
    // Memory comes before the cursor here, so a failure leaves the cursor as it was; the caller
    // gets the same result as for Esc.
    if (!box.reserve()) return kListEsc;
    box.take_cursor();
    box.open(fg, bg, frame);
    if (has_title) printat(title, fg, bg, at.title, col + (w - text_len(title)) / 2);
    for (int i = 0; i < n; ++i) printat2(at.entries + i, col + f, fg, bg, entries[i]);
    auto mark = [&](int i, bool on) {
        int r = at.entries + i;
        if (on)
            paintattr(r, col + f, r, col + f + maxw - 1, bg, fg);
        else
            paintattr(r, col + f, r, col + f + maxw - 1, fg, bg);
    };
    ListChoice choice;
    choice.n = n;
    mark(0, true);
    box.enter_menu();
    for (;;) {
        int was = choice.cur;
        Step step = apply_key(choice, hot, read_menu_key());
        // Leaving here runs the destructor of box, which puts back the screen and the cursor.
        if (step == Step::kDone) return choice.result;
        if (step == Step::kRefused) {
            beep();
        } else if (choice.cur != was) {
            mark(was, false);
            mark(choice.cur, true);
        }
    }
}

}  // namespace tarn
