// The message box.

#include <algorithm>
#include <vector>

#include "screen/console.h"
#include "screen/keys.h"
#include "screen/popup.h"
#include "screen/video.h"
#include "screen/widget_state.h"
#include "screen/widgets.h"
#include "util/text.h"

namespace tarn {

ButtonChoice::ButtonChoice(int box_kind)
    : kind(box_kind), count(box_kind == kBoxYesNo || box_kind == kBoxOkCancel ? 2 : 3) {}

Step apply_key(ButtonChoice& s, int key) {
    auto choose = [&](int button) {
        s.result = button;
        return Step::kDone;
    };
    switch (key) {
        case keys::kEnter: return choose(s.focus);
        case keys::kRight:
        case keys::kTab: s.next(); return Step::kGoOn;
        case keys::kLeft:
        case keys::kShiftTab: s.previous(); return Step::kGoOn;
    }
    int u = text::upper(key);
    bool yes_no = s.kind == kBoxYesNo || s.kind == kBoxYesNoCancel;
    if (yes_no && u == 'Y') return choose(0);
    if (yes_no && u == 'N') return choose(1);
    if (s.kind == kBoxOkCancel && u == 'O') return choose(0);
    if (s.kind == kBoxOkCancel && u == 'C') return choose(1);
    if (s.kind == kBoxYesNoCancel && u == 'C') return choose(2);
    // The letters of the other button sets move on like Tab.
    if (u == 'Y' || u == 'N' || u == 'O' || u == 'C') {
        s.next();
        return Step::kGoOn;
    }
    // Esc is no way out of the box.
    return Step::kRefused;
}

namespace {

struct Button {
    int first, last, label;  // columns
    const char* text;
};

// The buttons of a box whose inside runs from column left to right.
std::vector<Button> buttons(int kind, int left, int right) {
    if (kind == kBoxYesNo)
        return {{left + 2, left + 8, left + 4, "YES"}, {right - 7, right - 2, right - 5, "NO"}};
    if (kind == kBoxOkCancel)
        return {{left + 2, left + 7, left + 4, "OK"},
                {right - 11, right - 2, right - 9, "CANCEL"}};
    return {{left + 1, left + 7, left + 3, "YES"},
            {left + 10, left + 15, left + 12, "NO"},
            {left + 18, left + 27, left + 20, "CANCEL"}};
}

// The box grows out of its centre by dlg_mult on each side.
void explode(const PopUp& box, int fg, int bg, int frame) {
    int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    int l = (w % 2) ? box.left + w / 2 - 1 : box.left + w / 2 - 2;
    int r = box.right - w / 2 - 1;
    int t = (h % 2) ? box.top + h / 2 - 1 : box.top + h / 2 - 2;
    int b = box.bottom - h / 2 - 1;
    l = std::max(l, box.left);
    t = std::max(t, box.top);
    r = std::max(r, l);
    b = std::max(b, t);
    while (l > box.left || r < box.right || t > box.top || b < box.bottom) {
        if (frame) drawbox(t, l, b, r, fg, bg, frame);
        scroll(0, fg, bg, t, l, b, r, 0);
        l = std::max(box.left, l - dlg_mult);
        r = std::min(box.right, r + dlg_mult);
        t = std::max(box.top, t - dlg_mult);
        b = std::min(box.bottom, b + dlg_mult);
    }
}

// It shrinks towards its top-left corner, what it covered put back after
// each step.
void shrink(const PopUp& box, int fg, int bg, int frame) {
    int t = box.top, l = box.left, r = box.right, b = box.bottom;
    while (l + dlg_mult < r || t + dlg_mult < b) {
        scroll(0, fg, bg, t, l, b, r, 0);
        if (frame) drawbox(t, l, b, r, fg, bg, frame);
        if (r - dlg_mult > l) r -= dlg_mult;
        if (b - dlg_mult > t) b -= dlg_mult;
        if (l + dlg_mult < r) l += dlg_mult;
        if (t + dlg_mult < b) t += dlg_mult;
        box.restore();
    }
}

}  // namespace

int msgbox(int kind, int row, int col, int frame, int fg, int bg, int bfg, int bbg,
           const char* const* lines, int nlines) {
    int f = frame ? 1 : 0;
    PopUp box(row, col, nlines + 7, f ? 31 : 29);
    // Hidden first: a box without memory leaves the cursor hidden.
    box.take_cursor();
    if (!box.reserve()) return kBoxNoMemory;
    box.save();
    explode(box, fg, bg, frame);
    box.clear_and_frame(fg, bg, frame);
    box.make_shadow();
    for (int i = 0; i < nlines; ++i) {
        curlocat(row + f + i, col + f);
        colrprtn(lines[i], fg, bg, box.right - box.left + 1 - 2 * f);
    }

    std::vector<Button> btn = buttons(kind, col + f, box.right - f);
    int brow = box.bottom - 4;  // the buttons' top frame row
    auto frame_button = [&](int i, bool focus) {
        const Button& b = btn[std::size_t(i)];
        if (focus)
            wborder(brow, b.first, brow + 2, b.last, bbg, bfg, 1);
        else
            wborder(brow, b.first, brow + 2, b.last, bfg, bbg, 0);
    };
    for (std::size_t i = 0; i < btn.size(); ++i) {
        paintattr(brow, btn[i].first, brow + 2, btn[i].last, bfg, bbg);
        printat(btn[i].text, bfg, bbg, brow + 1, btn[i].label);
        frame_button(int(i), i == 0);
    }

    ButtonChoice choice(kind);
    screen::Waiting waiting(screen::lines_named(lines, nlines));
    for (;;) {
        int was = choice.focus;
        Step step = apply_key(choice, read_menu_key());
        if (step == Step::kDone) break;
        if (step == Step::kRefused) {
            beep();
        } else if (choice.focus != was) {
            frame_button(was, false);
            frame_button(choice.focus, true);
        }
    }
    box.drop_shadow();
    shrink(box, fg, bg, frame);
    return choice.result;
}

}  // namespace tarn
