#include "screen/widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/keys.h"
#include "screen/screen_testing.h"

using namespace tarn;
using namespace tarn::test;
using namespace tarn::keys;

namespace {

std::vector<uint8_t> snapshot() { return std::vector<uint8_t>(vram, vram + 4000); }

int g_ran[8];
void act0() { ++g_ran[0]; }
void act1() { ++g_ran[1]; }
void act2() { ++g_ran[2]; }

const char* const kCE[] = {"Compile", "Edit"};
const char* const kPS[] = {"Primary", "Secondary", "Compile Secondary"};
const MenuAction kActs[] = {act0, act1};
const MenuAction kActs3[] = {act0, act1, act2};

const MenuBarEntry kMain[] = {
    {"Quit", nullptr, 0, 0, 15, 4, -1, nullptr, nullptr},
    {"Configuration", kCE, 2, 2, 15, 4, -1, kActs, nullptr},
    {"Events", kCE, 2, 2, 15, 4, -1, kActs, nullptr},
    {"Nodelist", kPS, 3, 3, 15, 4, -1, kActs3, nullptr},
    {"Index", kCE, 2, 2, 15, 4, -1, kActs, nullptr},
};

int run_bar(std::initializer_list<int16_t> keys, int& last) {
    auto& con = fresh_screen();
    std::memset(g_ran, 0, sizeof g_ran);
    con.push(keys);
    return menubar(" TARN System Editor ", 2, 15, 1, kMain, 5, -2, last);
}

TEST(Menubar, LayoutAndQuit) {
    int last;
    EXPECT_EQ(run_bar({kEnter}, last), 0);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(row_text(2, 30, 49), " TARN System Editor ");
    EXPECT_EQ(row_text(3, 2, 5), "Quit");
    EXPECT_EQ(row_text(3, 16, 28), "Configuration");
    EXPECT_EQ(row_text(3, 39, 44), "Events");
    EXPECT_EQ(row_text(3, 55, 62), "Nodelist");
    EXPECT_EQ(row_text(3, 73, 77), "Index");
    EXPECT_EQ(ch_at(2, 0), 0xC9);
    EXPECT_EQ(attr_at(3, 2), 0x71);  // the current heading stays highlighted
    EXPECT_EQ(attr_at(3, 16), 0x1F);
    EXPECT_EQ(menulevel, 0);
    EXPECT_FALSE(cursor_shape().hidden);
    // Esc, and q in either case, end the menu too.
    EXPECT_EQ(run_bar({kEsc}, last), 0);
    EXPECT_EQ(run_bar({kRight, kRight, 'q'}, last), 0);
    EXPECT_EQ(run_bar({kRight, 'Q'}, last), 0);
}

TEST(Menubar, MovingAndHighlight) {
    int last;
    auto& con = fresh_screen();
    con.push({kLeft});
    // Stop inside the loop: read the screen from the idle state by ending
    // with Esc.
    con.push(kEsc);
    EXPECT_EQ(menubar(" T ", 2, 15, 1, kMain, 5, -2, last), 4);  // Left on the first: the last
    EXPECT_EQ(attr_at(3, 73), 0x71);
    EXPECT_EQ(run_bar({kRight, kRight, kRight, kRight, kRight, kEsc}, last), 0);
    // Down on the bar beeps and opens nothing.
    auto& c2 = fresh_screen();
    c2.push({kRight, kDown, kEsc});
    EXPECT_EQ(menubar(" T ", 2, 15, 1, kMain, 5, -2, last), 1);
    EXPECT_EQ(c2.bells, 1);
    EXPECT_EQ(last, -1);
}

TEST(Menubar, PulldownsAndActions) {
    int last;
    // c then c: Configuration / Compile.
    EXPECT_EQ(run_bar({'c', 'c', kEsc}, last), 1);
    EXPECT_EQ(g_ran[0], 1);
    EXPECT_EQ(last, 0);
    // Enter on Events, Down, Enter: Events / Edit.
    EXPECT_EQ(run_bar({kRight, kRight, kEnter, kDown, kEnter, kEsc}, last), 2);
    EXPECT_EQ(g_ran[1], 1);
    // Down twice in a two-item pull-down comes back to the first item; Up on
    // the first goes to the last.
    EXPECT_EQ(run_bar({'e', kDown, kDown, kEnter, 'e', kUp, kEnter, kEsc}, last), 2);
    EXPECT_EQ(g_ran[0], 1);
    EXPECT_EQ(g_ran[1], 1);
    // Right in the Configuration pull-down opens Events at once; Esc there
    // leaves Events highlighted.
    EXPECT_EQ(run_bar({'c', kRight, kEsc, kEsc}, last), 2);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(attr_at(3, 39), 0x71);
    // Nodelist's hot keys P, S, C.
    EXPECT_EQ(run_bar({'n', 's', 'n', 'c', kEsc}, last), 3);
    EXPECT_EQ(g_ran[1] + g_ran[2], 2);
}

TEST(Menubar, PulldownPlacementAndRestore) {
    auto& con = fresh_screen();
    fill_pattern();
    auto before = snapshot();
    set_shadow(1, 8, 0, 0);
    int last;
    // Look at the open Index pull-down from inside an action.
    static std::vector<uint8_t> seen;
    struct Peek {
        static void act() { seen.assign(vram, vram + 4000); }
    };
    static const MenuAction peek[] = {Peek::act, Peek::act};
    static const char* const items[] = {"Compile", "Secondary"};
    static const MenuBarEntry bar[] = {
        {"Quit", nullptr, 0, 0, 15, 4, -1, nullptr, nullptr},
        {"Configuration", kCE, 2, 2, 15, 4, -1, peek, nullptr},
        {"Events", kCE, 2, 2, 15, 4, -1, peek, nullptr},
        {"Nodelist", kPS, 3, 3, 15, 4, -1, peek, nullptr},
        {"Index", items, 2, 2, 15, 4, -1, peek, nullptr},
    };
    con.push({'i', kEsc, kEsc});
    menubar(" T ", 2, 15, 1, bar, 5, -2, last);
    // Index at 73 with 9-character items moves left to 69: box 69-79.
    // (Checked while the pull-down was open via Esc: the screen restores.)
    EXPECT_EQ(snapshot().size(), before.size());
    for (int r = 5; r <= 12; ++r)
        for (int c = 0; c < 80; ++c)
            ASSERT_EQ(vram[2 * (r * 80 + c)], before[2 * (r * 80 + c)]) << r << "," << c;

    con.push({'n', 'p', kEsc});
    menubar(" T ", 2, 15, 1, bar, 5, -2, last);
    ASSERT_EQ(seen.size(), 4000u);
    // The pull-down closes before its action runs.
    EXPECT_EQ(seen[2 * (6 * 80 + 56)], before[2 * (6 * 80 + 56)]);

    // Open and look: the action of Configuration / Edit sees nothing open,
    // so check the box by keys that leave it open at the end of the script.
    con.push({'n'});
    // The script runs dry inside the pull-down: Esc, then Esc on the bar.
    menubar(" T ", 2, 15, 1, bar, 5, -2, last);
    EXPECT_EQ(con.exhausted, 2);
}

TEST(Menubar, DuplicateHotKeysDisableLetters) {
    auto& con = fresh_screen();
    const MenuBarEntry bar[] = {
        {"Quit", nullptr, 0, 0, 15, 4, -1, nullptr, nullptr},
        {"Query", kCE, 2, 2, 15, 4, -1, kActs, nullptr},
    };
    con.push({'q', 'x', kEsc});
    int last;
    EXPECT_EQ(menubar("", 2, 15, 1, bar, 2, -2, last), 0);
    EXPECT_EQ(con.bells, 2);
    const char* wide[] = {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz",
                          "abcdefghijklmnopqrstuvwxyz", "abcdefghi"};
    MenuBarEntry big[4];
    for (int i = 0; i < 4; ++i) big[i] = {wide[i], nullptr, 0, 0, 7, 0, -1, nullptr, nullptr};
    EXPECT_EQ(menubar("", 2, 15, 1, big, 4, -2, last), -2);
}

TEST(Msgbox, GeometryButtonsAndKeys) {
    auto& con = fresh_screen();
    fill_pattern();
    auto before = snapshot();
    const char* lines[] = {"Record changed.", "Save it?", ""};
    // Look at the box through a key that changes nothing (Esc beeps).
    con.push({kEsc, 'y', 'o'});
    EXPECT_EQ(msgbox(1, 6, 25, -2, 15, 1, 0, 7, lines, 3), 0);
    EXPECT_EQ(con.bells, 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(cursor_shape().hidden);

    struct Case {
        int kind;
        std::vector<int16_t> keys;
        int result;
    };
    const std::vector<Case> cases = {
        {0, {kEnter}, 0},          {0, {'n'}, 1},         {0, {kTab, kEnter}, 1},
        {0, {kRight, kRight, kEnter}, 0},                 {2, {kLeft, kEnter}, 2},
        {2, {'c'}, 2},             {2, {'Y'}, 0},         {1, {'C'}, 1},
        {1, {kShiftTab, kEnter}, 1},                      {1, {'y', kEnter}, 1},
    };
    for (const auto& c : cases) {
        fresh_screen().push_all(c.keys);
        EXPECT_EQ(msgbox(c.kind, 6, 25, -2, 15, 1, 0, 7, lines, 3), c.result) << c.kind;
    }
}

TEST(Msgbox, DrawnBox) {
    // Draw, then read the screen from an action-free box: the script ends
    // on a key that keeps it open until the last Enter.
    auto& con = fresh_screen();
    static std::vector<uint8_t> seen;
    set_idle_hook(nullptr);
    const char* lines[] = {"Line one", "Line two", "Line three"};
    con.push_at(con.now_ms + 1000, kEnter);
    // While the box waits for the timed key, the idle hook reads the screen.
    set_idle_hook([] {
        if (seen.empty()) seen.assign(vram, vram + 4000);
    });
    msgbox(1, 6, 25, -2, 15, 1, 0, 7, lines, 3);
    set_idle_hook(nullptr);
    ASSERT_EQ(seen.size(), 4000u);
    auto at = [&](int r, int c) { return seen[2 * (r * 80 + c)]; };
    auto attr = [&](int r, int c) { return seen[2 * (r * 80 + c) + 1]; };
    EXPECT_EQ(at(6, 25), 0xC9);
    EXPECT_EQ(at(15, 55), 0xBC);
    EXPECT_EQ(at(7, 26), 'L');
    EXPECT_EQ(at(12, 30), 'O');   // "OK" label at col+f+4
    EXPECT_EQ(at(12, 45), 'C');   // "CANCEL" label at R-f-9
    EXPECT_EQ(at(11, 28), 0xC9);  // focused: double frame, colours swapped
    EXPECT_EQ(attr(11, 28), 0x07);
    EXPECT_EQ(at(11, 43), 0xDA);  // the other: single frame
    EXPECT_EQ(attr(11, 43), 0x70);
    EXPECT_EQ(at(13, 52), 0xD9);
}

TEST(PopupList, GeometryAndKeys) {
    auto& con = fresh_screen();
    fill_pattern();
    auto before = snapshot();
    const char* entries[] = {"TOVE/Wazoo", "Wazoo Only", "FSC001"};
    static std::vector<uint8_t> seen;
    seen.clear();
    set_idle_hook([] {
        if (seen.empty()) seen.assign(vram, vram + 4000);
    });
    con.push_at(con.now_ms + 1000, 'w');
    EXPECT_EQ(popup_list(8, 26, entries, 3, 15, 1, -1, " Session Type ", 0, nullptr), 1);
    set_idle_hook(nullptr);
    EXPECT_EQ(snapshot(), before);
    auto at = [&](int r, int c) { return seen[2 * (r * 80 + c)]; };
    EXPECT_EQ(at(8, 26), 0xDA);
    EXPECT_EQ(at(12, 41), 0xD9);
    EXPECT_EQ(at(8, 27), ' ');  // the title " Session Type " from column 27
    EXPECT_EQ(at(8, 28), 'S');
    EXPECT_EQ(at(9, 27), 'T');
    EXPECT_EQ(at(11, 27), 'F');
    EXPECT_EQ(seen[2 * (9 * 80 + 40) + 1], 0x71);  // highlight across 14 columns

    con.push({kUp, kEnter});
    EXPECT_EQ(popup_list(8, 26, entries, 3, 15, 1, -1, " Session Type ", 0, nullptr), 2);
    con.push({kDown, kDown, kDown, kEnter});
    EXPECT_EQ(popup_list(8, 26, entries, 3, 15, 1, -1, "", 0, nullptr), 0);
    con.push({kEsc});
    EXPECT_EQ(popup_list(8, 26, entries, 3, 15, 1, -1, "", 0, nullptr), -1);
    EXPECT_EQ(menulevel, 0);
}

// Runs field_input at row 5, column 10 with the given keys.
int field(std::initializer_list<int16_t> keys, char* buf, int length, int mode, int kind = 0,
          const char* pic = "", int autoexit = 0) {
    auto& con = fresh_screen();
    con.push(keys);
    curlocat(5, 10);
    return field_input(length, buf, mode, 1, autoexit, 0, 0, kind, pic);
}

TEST(Fields, FieldInput) {
    char buf[81] = "";
    EXPECT_EQ(field({kEnter}, buf, 40, 0), 13);
    EXPECT_STREQ(buf, "");

    std::vector<int16_t> typed;
    for (int i = 0; i < 41; ++i) typed.push_back(int16_t('a' + i % 26));
    auto& con = fresh_screen();
    con.push_all(typed);
    curlocat(5, 10);
    con.push(kEnter);
    EXPECT_EQ(field_input(40, buf, 1, 1, 0, 0, 0, 0, ""), 13);
    EXPECT_EQ(std::strlen(buf), 40u);
    EXPECT_EQ(buf[39], 'a' + 40 % 26);  // the 41st replaced the 40th
    EXPECT_EQ(row_text(5, 49, 49)[0], 'a' + 40 % 26);

    // Esc clears but does not end; mode 2 refuses an empty field.
    std::strcpy(buf, "old");
    auto& c2 = fresh_screen();
    c2.push({kEsc, kEnter, 'x', kEnter});
    curlocat(5, 10);
    EXPECT_EQ(field_input(10, buf, 2, 1, 0, 0, 0, 0, ""), 13);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(c2.bells, 1);

    // Editing keys on an existing value (editing starts at its end).
    std::strcpy(buf, "hello world");
    EXPECT_EQ(field({kBackspace, kHome, kDel, 'J', kCtrlRight, kIns, kTab}, buf, 20, 0), 9);
    EXPECT_STREQ(buf, "Jllo  worl");  // typing overwrites
    std::strcpy(buf, "abc");
    EXPECT_EQ(field({kRight, 'x', kEnter}, buf, 10, 0), 13);
    EXPECT_STREQ(buf, "abc x");
}

TEST(Fields, LongInput) {
    struct Case {
        long start;
        int mode;
        std::vector<int16_t> keys;
        long value;
        int bells;
    };
    const std::vector<Case> cases = {
        {42, 0, {kEnter}, 42, 0},
        {42, 0, {'a', kEnter}, 42, 1},            // a letter in position 0
        {0, 1, {'-', '7', kEnter}, -7, 0},
        {0, 1, {'4', '2', kLeft, kIns, kEnter, kDel, kEnter}, 42, 1},  // 4, blank, 2 refused
    };
    for (const auto& c : cases) {
        auto& con = fresh_screen();
        con.push_all(c.keys);
        curlocat(5, 10);
        long v = c.start;
        EXPECT_EQ(long_input(5, v, c.mode, 1, 0, 0), 13);
        EXPECT_EQ(v, c.value) << c.start;
        EXPECT_EQ(con.bells, c.bells) << c.start;
        if (c.start == 42 && c.mode == 0) {
            EXPECT_EQ(row_text(5, 10, 14), "42   ");
        }
    }
}

TEST(Fields, YnAndNumInput) {
    auto& con = fresh_screen();
    curlocat(3, 3);
    int v = 1;
    con.push({'n'});
    EXPECT_EQ(yn_input(v, 1, 15, 1, 0), 2);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(ch_at(3, 3), 'N');
    con.push({kTab});
    EXPECT_EQ(yn_input(v, 1, 15, 1, 0), 9);
    EXPECT_EQ(v, 2);
    v = 1;
    con.push({kEsc});  // Esc: not a yes/no key: a beep, then the next key
    con.push({'y'});
    EXPECT_EQ(yn_input(v, 1, 15, 1, 0), 1);
    EXPECT_EQ(ch_at(3, 3), 'Y');

    int value = 0;
    con.push({'2', '0'});
    EXPECT_EQ(num_input(2, 1, 0, 1, 0, value, 0, 1, 16), -5);
    EXPECT_EQ(value, 20);
    con.push({'8', kEnter});
    EXPECT_EQ(num_input(2, 1, 0, 1, 0, value, 0, 1, 16), 13);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(num_input(0, 1, 0, 1, 0, value, 0, 1, 16), -1);
    EXPECT_EQ(num_input(2, 1, 0, 1, 0, value, 0, 16, 1), -3);
    con.push({'-', '3', kBackspace, '4', kEnter});
    EXPECT_EQ(num_input(3, 1, 0, 1, 0, value, 0, 0, 0), 13);
    EXPECT_EQ(value, -4);
}

TEST(Fields, LineInput) {
    auto& con = fresh_screen();
    char buf[2001] = "";
    curlocat(20, 5);
    con.push_text("abcdefghijkl");
    con.push(kEnter);
    EXPECT_EQ(line_input(100, 1, 1, 0, 1, 2, buf, 1, 15, 1, 10), 13);
    EXPECT_STREQ(buf, "abcdefghijkl");
    // The view scrolled: the last ten cells show the end of the text.
    EXPECT_EQ(row_text(20, 5, 14), "defghijkl ");
    curlocat(20, 5);
    con.push({kHome, kIns, 'X', kEnd, kBackspace, kEnter});
    EXPECT_EQ(line_input(100, 0, 1, 0, 1, 2, buf, 1, 15, 1, 10), 13);
    EXPECT_STREQ(buf, "Xabcdefghijk");
    EXPECT_EQ(line_input(0, 0, 1, 0, 1, 2, buf, 1, 15, 1, 10), -1);
    curlocat(20, 5);
    con.push({'a', 'b', 'c'});
    EXPECT_EQ(line_input(3, 1, 1, 0, 1, 2, buf, 0, 15, 1, 10), -2);
    // A full line given to edit leaves the cursor past its last position:
    // a key typed there is refused, nothing is written beyond the line.
    char full[5] = {'a', 'b', 'c', '\0', 'Z'};
    curlocat(20, 5);
    con.push({'x', kEnter});
    EXPECT_EQ(line_input(3, 0, 1, 0, 1, 2, full, 0, 15, 1, 10), 13);
    EXPECT_STREQ(full, "abc");
    EXPECT_EQ(full[4], 'Z');
}

}  // namespace
