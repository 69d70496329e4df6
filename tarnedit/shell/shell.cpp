#include "shell/shell.h"

#include <cstring>

#include "compilers/eventcomp.h"
#include "compilers/inicomp.h"
#include "nodelist/nodelist.h"
#include "screen/console.h"
#include "screen/video.h"
#include "screen/widgets.h"
#include "screen/window.h"

namespace tarn::edit {

const char* const kCopyright = "(C) 2026 The TARN Developers";

namespace {

NodelistCompiler g_nodelist_compiler = action_compile_nodelist;

uint8_t g_screen_save[4000];

// Actions not built yet: they return at once.
void not_yet() {}

// Action S: the whole screen is kept around a full-screen action.
void whole_screen(void (*action)()) {
    scrtomem(2000, 0, g_screen_save);
    action();
    memtoscr(2000, 0, g_screen_save);
    cursor_off();
}

void nodelist_primary() { whole_screen(not_yet); }
void nodelist_secondary() { whole_screen(not_yet); }

// Action C: ask for the nodelist file and compile it.
void compile_secondary() {
    scrtomem(2000, 0, g_screen_save);
    Window* w = win_open(9, 13, 3, 52, 15, 4, 2, 15, 4, "", 15, 4, "", 15, 4);
    win_printf(w, 1, "\nFilename ? ");
    if (w) win_gotoxy(w->cur_row, w->cur_col);
    char name[41] = {};
    cursor_on();
    field_input(40, name, 0, 0, 0, 0, 0, 0, "");
    win_close(w);
    cursor_off();
    if (g_nodelist_compiler) g_nodelist_compiler(name);
    cursor_off();
    memtoscr(2000, 0, g_screen_save);
}

void config_compile() { action_compile_ini(); }
void events_compile() { action_compile_events(); }

const char* const kCompileEdit[] = {"Compile", "Edit"};
const char* const kNodelistItems[] = {"Primary", "Secondary", "Compile Secondary"};
const char* const kIndexItems[] = {"Primary", "Secondary"};

const MenuAction kConfigActions[] = {config_compile, not_yet};
const MenuAction kEventActions[] = {events_compile, not_yet};
const MenuAction kNodelistActions[] = {nodelist_primary, nodelist_secondary, compile_secondary};
void index_primary() { build_primary_index(); }
const MenuAction kIndexActions[] = {index_primary, action_secondary_index};

const MenuBarEntry kMainMenu[] = {
    {"Quit", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr},
    {"Configuration", kCompileEdit, 2, 2, 15, 4, -1, kConfigActions, nullptr},
    {"Events", kCompileEdit, 2, 2, 15, 4, -1, kEventActions, nullptr},
    {"Nodelist", kNodelistItems, 3, 3, 15, 4, -1, kNodelistActions, nullptr},
    {"Index", kIndexItems, 2, 2, 15, 4, -1, kIndexActions, nullptr},
};

}  // namespace

void set_nodelist_compiler(NodelistCompiler c) { g_nodelist_compiler = c; }

std::vector<uint8_t> background_picture() {
    std::vector<uint8_t> p(8 + 4000, 0);
    p[4] = 24;
    p[6] = 79;
    auto cell = [&](int r, int c) -> uint8_t* { return p.data() + 8 + 2 * (r * 80 + c); };
    static const uint8_t shade[3] = {0xB0, 0xB1, 0xB2};
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            int k = (r + c) % 3;
            cell(r, c)[0] = shade[k];
            cell(r, c)[1] = k == 0 ? 0x77 : 0x07;
        }
    // The help box, double frame at rows 11-22, columns 3-39.
    for (int r = 11; r <= 22; ++r)
        for (int c = 3; c <= 39; ++c) {
            uint8_t ch = ' ', a = 0x07;
            bool top = r == 11, bottom = r == 22, left = c == 3, right = c == 39;
            if (top || bottom || left || right) {
                a = 0x70;
                if (top && left) ch = 0xC9;
                else if (top && right) ch = 0xBB;
                else if (bottom && left) ch = 0xC8;
                else if (bottom && right) ch = 0xBC;
                else if (top || bottom) ch = 0xCD;
                else ch = 0xBA;
            }
            cell(r, c)[0] = ch;
            cell(r, c)[1] = a;
        }
    auto text = [&](int r, int c, const char* s) {
        for (; *s; ++s, ++c) {
            cell(r, c)[0] = uint8_t(*s);
            cell(r, c)[1] = 0x07;
        }
    };
    text(14, 6, "To operate this program, use");
    text(15, 5, "the left and right arrow keys");
    text(16, 5, "or space bar to move the cursor");
    text(17, 5, "along the main menu. Hit return");
    text(18, 5, "to make a selection.");
    text(20, 7, kCopyright);
    // The box's shadow, drawn into the picture: the shades kept, darkened.
    for (int r = 12; r <= 23; ++r) cell(r, 1)[1] = cell(r, 2)[1] = 0x08;
    for (int c = 1; c <= 37; ++c) cell(23, c)[1] = 0x08;
    return p;
}

int run() {
    qvideo();
    shadow_init();
    clrscrn();
    static const std::vector<uint8_t> picture = background_picture();
    win_shos(0, 0, picture.data(), picture.size(), 7, 0);
    set_shadow(1, 8, 0, 0);
    int last;
    menubar(" TARN System Editor ", 2, 15, 1, kMainMenu, 5, -2, last);
    clrscrn();
    cursor_on();
    screen_flush();
    screen::shutdown();
    return 0;
}

}  // namespace tarn::edit
