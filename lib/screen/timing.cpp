/*
 * Measures the time between two readings of the system clock and builds blocking delays on it. A
 * delay checks its four parts, shows the pending screen, then polls the clock until the requested
 * time has passed or, for delay_key(), until a key is waiting. A reading holds no date, so a span
 * is taken as less than 24 hours.
 */
#include "screen/timing.h"

#include "dosserv/dosserv.h"
#include "screen/console.h"
#include "screen/video.h"

namespace tarn {

namespace {

int check(int h, int m, int s, int hs) {
    if (h < 0 || h > 23) return -1;
    if (m < 0 || m > 59) return -2;
    if (s < 0 || s > 59) return -3;
    if (hs < 0 || hs > 99) return -4;
    return 0;
}

int wait(int h, int m, int s, int hs, bool stop_on_key) {
    if (int st = check(h, m, s, hs)) return st;
    double target = h * 3600.0 + m * 60.0 + s + hs / 100.0;
    ClockTime start = clock_now();
    screen_flush();
    for (;;) {
        int eh, em, es, ehs;
        double done = elapsed(start, clock_now(), eh, em, es, ehs);
        if (done >= target) return 0;
        if (stop_on_key && screen::console().wait_key(0)) return 0;
        // Sleep in short steps and read the clock again after each.
        double left_ms = (target - done) * 1000.0;
        // Adding 1 keeps the step above zero: 0.4 ms left gives 1, and 30.7 gives 31.
        int step = left_ms > 50 ? 50 : int(left_ms) + 1;
        if (stop_on_key)
            screen::console().wait_key(step);
        else
            screen::console().pause(step);
    }
}

}  // namespace

ClockTime clock_now() {
    ClockTime t;
    dos::sysitime(t.hour, t.minute, t.second, t.hundredths);
    return t;
}

double elapsed(const ClockTime& a, const ClockTime& b, int& h, int& m, int& s, int& hs) {
    int borrow = 0;
    hs = b.hundredths - a.hundredths;
    // From 90 hundredths to 10 is -80, so 100 is added and a second borrowed, which gives 20.
    if (hs < 0) hs += 100, borrow = 1;
    s = b.second - a.second - borrow;
    borrow = 0;
    if (s < 0) s += 60, borrow = 1;
    m = b.minute - a.minute - borrow;
    borrow = 0;
    if (m < 0) m += 60, borrow = 1;
    h = b.hour - a.hour - borrow;
    if (h < 0) h += 24;
    return hs / 100.0 + s + 60.0 * m + 3600.0 * h;
}

int delay(int h, int m, int s, int hs) { return wait(h, m, s, hs, false); }

int delay_key(int h, int m, int s, int hs) { return wait(h, m, s, hs, true); }

}  // namespace tarn
