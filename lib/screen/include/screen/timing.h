// The toolkit's clock services: elapsed time between two clock readings and
// waits that sleep (optionally cut short by a key).
#pragma once

namespace tarn {

struct ClockTime {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The clock now, as sysitime reads it.
ClockTime clock_now();

// The time from start to end as hours, minutes, seconds and hundredths,
// borrowing field by field, so an end before the start counts as the next
// day. Returns the total in seconds.
double elapsed(const ClockTime& start, const ClockTime& end, int& h, int& m, int& s, int& hs);

// Waits h:m:s.hs. 0, or -1 for h outside 0-23, -2 m outside 0-59, -3 s
// outside 0-59, -4 hs outside 0-99 (returned at once).
int delay(int h, int m, int s, int hs);

// As delay, but returns 0 as soon as a key is waiting; the key stays unread.
int delay_key(int h, int m, int s, int hs);

}  // namespace tarn
