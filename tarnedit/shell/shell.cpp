#include "shell/shell.h"

#include <cstdio>
#include <cstring>

#include "common/actionbox.h"
#include "common/copyright.h"
#include "compilers/eventcomp.h"
#include "compilers/inicomp.h"
#include "editor/editor.h"
#include "nodelist/nodelist.h"
#include "nodeedit/nodeedit.h"
#include "dosserv/dosserv.h"
#include "nodeedit/nodefile.h"
#include "screen/console.h"
#include "screen/picture.h"
#include "screen/video.h"
#include "screen/widgets.h"
#include "screen/window.h"
#include "util/text.h"

namespace tarn::edit {


namespace {

NodelistCompiler g_nodelist_compiler = action_compile_nodelist;

uint8_t g_screen_save[kCells * 2];

// A full-screen action: the whole screen is kept around it.
void whole_screen(void (*action)()) {
    scrtomem(kCells, 0, g_screen_save);
    action();
    memtoscr(kCells, 0, g_screen_save);
    cursor_off();
}

void nodelist_primary() { whole_screen(edit_tove_nodelist); }
void nodelist_secondary() { whole_screen(browse_fido_nodelist); }

// A boxed action: ask for the nodelist file and compile it.
void compile_secondary() {
    scrtomem(kCells, 0, g_screen_save);
    Window* w = open_action_box();
    win_printf(w, 1, "\nFilename ? ");
    if (w) win_gotoxy(w->cur_row, w->cur_col);
    char name[41] = {};
    cursor_on();
    {
        screen::Waiting waiting("Filename ?");
        field_input(40, name, kFieldEdit, 0, 0, 0, 0, kFieldText, "");
    }
    win_close(w);
    cursor_off();
    if (g_nodelist_compiler) g_nodelist_compiler(name);
    cursor_off();
    memtoscr(kCells, 0, g_screen_save);
}

void config_compile() { action_compile_ini(); }
void events_compile() { action_compile_events(); }

const char* const kCompileEdit[] = {"Compile", "Edit"};
const char* const kNodelistItems[] = {"Primary", "Secondary", "Compile Secondary"};
const char* const kIndexItems[] = {"Primary", "Secondary"};

const MenuAction kConfigActions[] = {config_compile, action_edit_config};
const MenuAction kEventActions[] = {events_compile, action_edit_events};
const MenuAction kNodelistActions[] = {nodelist_primary, nodelist_secondary, compile_secondary};
const MenuAction kIndexActions[] = {action_primary_index, action_secondary_index};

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
    Picture p(kRows, kCols, ' ', 0x07);
    static const uint8_t shade[3] = {0xB0, 0xB1, 0xB2};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            int k = (r + c) % 3;
            p.set(r, c, shade[k], k == 0 ? 0x77 : 0x07);
        }
    // The help box: a double frame at rows 11-22, columns 3-39.
    p.frame(11, 3, 22, 39, 0x70);
    p.fill(12, 4, 21, 38, ' ', 0x07);
    p.text(14, 6, "To operate this program, use", 0x07);
    p.text(15, 5, "the left and right arrow keys", 0x07);
    p.text(16, 5, "or space bar to move the cursor", 0x07);
    p.text(17, 5, "along the main menu. Hit return", 0x07);
    p.text(18, 5, "to make a selection.", 0x07);
    p.text(20, 7, kCopyright, 0x07);
    // The box's shadow, drawn into the picture: the shades kept, darkened.
    for (int r = 12; r <= 23; ++r) p.attr(r, 1, 0x08), p.attr(r, 2, 0x08);
    for (int c = 1; c <= 37; ++c) p.attr(23, c, 0x08);
    return p.bytes();
}

namespace {

// The files tarnedit writes in its folder, and the texts it edits.
bool own_file(const std::string& name) {
    static const char* const names[] = {"tarn.cfg",     "color.cfg",    "magic.sys",  "tove.sys",
                                        "header",       "event.dat",    "nodelist.dat", "rezevavo.dat",
                                        "rezevavo.idx", "nodelist.bpl", "linker.ctl", "tarn.ini",
                                        "event.ini"};
    for (const char* n : names)
        if (text::equal_blind(name, n)) return true;
    return name.size() > 4 && text::equal_blind(name.substr(name.size() - 4), ".bak");
}

}  // namespace

std::vector<std::string> start_repairs() {
    std::vector<std::string> told = nodefile::repair();
    for (const std::string& p : dos::sweeptemps(".", own_file))
        told.push_back("removed " + p + ", left by a run cut short");
    return told;
}

int run() {
    for (const std::string& t : start_repairs()) std::fprintf(stderr, "tarnedit: %s\n", t.c_str());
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
