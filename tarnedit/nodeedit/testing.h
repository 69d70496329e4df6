// Support for the nodelist tools' tests: a headless console that keeps the
// screen as it stood whenever a key was read, and a test fixture that runs
// each test in a temporary folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "screen/console.h"
#include "screen/video.h"
#include "screen/window.h"

namespace tarn::test {

class RecordingConsole : public screen::HeadlessConsole {
public:
    // The bytes of video memory at each key read, in order.
    std::vector<std::vector<uint8_t>> seen;

    int16_t take_key() override {
        seen.emplace_back(vram, vram + kCells * 2);
        return HeadlessConsole::take_key();
    }
};

// The characters of row r, columns from..to, of a kept screen.
inline std::string text_of(const std::vector<uint8_t>& s, int r, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) out += char(s[std::size_t(2 * (r * kCols + c))]);
    return out;
}
inline uint8_t attr_of(const std::vector<uint8_t>& s, int r, int c) {
    return s[std::size_t(2 * (r * kCols + c) + 1)];
}
inline std::vector<uint8_t> screen_now() { return std::vector<uint8_t>(vram, vram + kCells * 2); }

class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_ = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        auto c = std::make_unique<RecordingConsole>();
        con = c.get();
        screen::set_console(std::move(c));
        while (win_top) win_close(win_top);
        shadow_init();
        clrscrn();
    }
    void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }

    TempDir dir;
    RecordingConsole* con = nullptr;

private:
    std::string old_;
};

}  // namespace tarn::test
