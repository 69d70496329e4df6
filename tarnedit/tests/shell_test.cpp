#include "shell/shell.h"
#include "nodelist/nodelist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "../../tests/support/tempdir.h"
#include "screen/keys.h"
#include "screen/screen_testing.h"

using namespace tarn;
using namespace tarn::test;

namespace {

TEST(Background, Picture) {
    auto p = edit::background_picture();
    ASSERT_EQ(p.size(), 4008u);
    auto ch = [&](int r, int c) { return p[8 + 2 * (r * 80 + c)]; };
    auto at = [&](int r, int c) { return p[8 + 2 * (r * 80 + c) + 1]; };
    EXPECT_EQ(ch(0, 0), 0xB0);
    EXPECT_EQ(at(0, 0), 0x77);
    EXPECT_EQ(ch(0, 1), 0xB1);
    EXPECT_EQ(at(0, 1), 0x07);
    EXPECT_EQ(ch(5, 7), 0xB0);  // (5 + 7) mod 3 = 0
    EXPECT_EQ(ch(11, 3), 0xC9);
    EXPECT_EQ(ch(22, 39), 0xBC);
    EXPECT_EQ(at(11, 20), 0x70);
    EXPECT_EQ(at(15, 20), 0x07);
    EXPECT_EQ(ch(14, 6), 'T');
    EXPECT_EQ(ch(18, 5), 't');
    EXPECT_EQ(ch(23, 1), (23 + 1) % 3 == 0 ? 0xB0 : (23 + 1) % 3 == 1 ? 0xB1 : 0xB2);
    EXPECT_EQ(at(23, 1), 0x08);
    EXPECT_EQ(at(12, 2), 0x08);
    EXPECT_EQ(at(23, 37), 0x08);
    EXPECT_EQ(at(23, 38), 0x07);
}

void in_temp(const TempDir& t) { ASSERT_EQ(chdir(t.path().c_str()), 0); }

TEST(Shell, QuitPathsAndTheScreenLeftBehind) {
    TempDir t;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    in_temp(t);
    for (int16_t k : {int16_t(keys::kEsc), int16_t('q'), int16_t('Q'), int16_t(keys::kEnter)}) {
        auto& con = screen::use_headless();
        while (win_top) win_close(win_top);
        con.push(k);
        EXPECT_EQ(edit::run(), 0);
        EXPECT_EQ(row_text(0), std::string(80, ' '));
        EXPECT_EQ(attr_at(12, 40), 0x07);
        EXPECT_EQ(video_state.cursor, 0);
        EXPECT_FALSE(cursor_shape().hidden);
        EXPECT_EQ(con.exhausted, 0);
    }
    ASSERT_EQ(chdir(old), 0);
}

TEST(Shell, MainScreenAndCompileSecondaryPrompt) {
    TempDir t;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    in_temp(t);
    static std::string got = "unset";
    static std::vector<uint8_t> during;
    edit::set_nodelist_compiler([](const char* name) {
        got = name;
        during.assign(vram, vram + 4000);
    });
    auto& con = screen::use_headless();
    while (win_top) win_close(win_top);
    // Nodelist / Compile Secondary, a name, Enter; then again with nothing.
    con.push({'n', 'c'});
    con.push_text("NODELIST.233");
    con.push({keys::kEnter});
    static std::vector<uint8_t> bar;
    con.push({'n', 'c', keys::kEnter, keys::kEsc});
    EXPECT_EQ(edit::run(), 0);
    EXPECT_EQ(got, "");  // the second run: an empty name still compiles
    ASSERT_EQ(during.size(), 4000u);
    auto row = [&](int r, int a, int b) {
        std::string s;
        for (int c = a; c <= b; ++c) s += char(during[2 * (r * 80 + c)]);
        return s;
    };
    // While the compiler runs the prompt window is gone, the bar is there.
    EXPECT_EQ(row(2, 30, 49), " TARN System Editor ");
    EXPECT_EQ(row(3, 55, 62), "Nodelist");
    EXPECT_EQ(during[2 * (3 * 80 + 55) + 1], 0x71);
    EXPECT_EQ(row(14, 6, 33), "To operate this program, use");
    EXPECT_EQ(during[2 * (10 * 80 + 14)], 0xB0);  // no prompt window left
    edit::set_nodelist_compiler(edit::action_compile_nodelist);
    ASSERT_EQ(chdir(old), 0);
}

}  // namespace
