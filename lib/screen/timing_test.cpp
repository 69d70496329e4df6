/*
 * Checks the clock arithmetic on fixed times and the delays on a fresh test console with a
 * simulated clock. The cases cover midnight, the four range errors, a delay that runs out and one
 * cut short by a key.
 */
#include "screen/timing.h"

#include <gtest/gtest.h>

#include "screen/keys.h"
#include "screen/screen_testing.h"

using namespace tarn;

namespace {

TEST(Timing, ElapsedBorrowsAcrossMidnight) {
    int h, m, s, hs;
    double t = elapsed({23, 59, 59, 90}, {0, 0, 0, 10}, h, m, s, hs);
    // One number holds all four parts, so 20 means 20 hundredths and zero elsewhere.
    EXPECT_EQ(h * 1000000 + m * 10000 + s * 100 + hs, 20);
    EXPECT_DOUBLE_EQ(t, 0.2);
    t = elapsed({10, 0, 0, 0}, {12, 30, 15, 50}, h, m, s, hs);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(m, 30);
    EXPECT_DOUBLE_EQ(t, 2 * 3600 + 30 * 60 + 15.5);
}

TEST(Timing, DelaysAdvanceTheVirtualClock) {
    auto& con = tarn::test::fresh_screen();
    EXPECT_EQ(delay(24, 0, 0, 0), -1);
    EXPECT_EQ(delay(0, 60, 0, 0), -2);
    EXPECT_EQ(delay(0, 0, 60, 0), -3);
    EXPECT_EQ(delay(0, 0, 0, 100), -4);
    int64_t start = con.now_ms;
    EXPECT_EQ(delay(0, 0, 1, 50), 0);
    EXPECT_GE(con.now_ms - start, 1500);
    // The margin leaves room for the short steps delay() sleeps in.
    EXPECT_LT(con.now_ms - start, 1600);

    // delay_key ends when a key arrives and leaves it unread.
    start = con.now_ms;
    con.push_at(start + 3000, 'k');
    EXPECT_EQ(delay_key(0, 1, 0, 0), 0);
    EXPECT_EQ(con.now_ms - start, 3000);
    EXPECT_EQ(con.keys_left(), 1u);
    EXPECT_EQ(getkey(0), 'k');
    start = con.now_ms;
    EXPECT_EQ(delay_key(0, 0, 2, 0), 0);
    EXPECT_GE(con.now_ms - start, 2000);
}

}  // namespace
