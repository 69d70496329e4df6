#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dosserv/dosserv.h"

namespace dos {

namespace {

ClockSource g_source = nullptr;

ClockReading from_time(time_t t, long nsec) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min,         tm.tm_sec,      int(nsec / 10000000)};
}

// TARN_CLOCK fixes where the clock starts; it runs on from there, so that
// timed waits still end.
bool parse_start(const char* v, time_t& start) {
    if (!v || !*v) return false;
    std::tm tm{};
    if (std::sscanf(v, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        return false;
    // A year of four digits and a real month (the rest mktime brings into
    // range); anything else would overflow below.
    if (tm.tm_year < 1 || tm.tm_year > 9999 || tm.tm_mon < 1 || tm.tm_mon > 12) return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    start = std::mktime(&tm);
    return start != time_t(-1);
}

bool fixed_start(time_t& start) { return parse_start(std::getenv("TARN_CLOCK"), start); }

ClockReading host_clock() {
    static bool checked = false, fixed = false;
    static time_t offset = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (!checked) {
        checked = true;
        time_t start;
        if (fixed_start(start)) {
            fixed = true;
            offset = start - now.tv_sec;
        }
    }
    return from_time(now.tv_sec + (fixed ? offset : 0), now.tv_nsec);
}

}  // namespace

bool clock_start(const char* text, ClockReading& start) {
    time_t t;
    if (!parse_start(text, t)) return false;
    start = from_time(t, 0);
    return true;
}

void set_clock_source(ClockSource source) { g_source = source; }

ClockReading read_clock() { return g_source ? g_source() : host_clock(); }

void sysidate(int& year, int& month, int& day) {
    ClockReading c = read_clock();
    year = c.year;
    month = c.month;
    day = c.day;
}

void sysitime(int& hour, int& minute, int& second, int& hundredths) {
    ClockReading c = read_clock();
    hour = c.hour;
    minute = c.minute;
    second = c.second;
    hundredths = c.hundredths;
}

uint16_t pack_date(int year, int month, int day) {
    int y = year - 1980;
    if (y < 0) y = 0;
    if (y > 127) y = 127;
    return uint16_t(y << 9 | (month & 15) << 5 | (day & 31));
}

uint16_t pack_time(int hour, int minute, int second) {
    return uint16_t((hour & 31) << 11 | (minute & 63) << 5 | ((second / 2) & 31));
}

void unpack_date(uint16_t date, int& year, int& month, int& day) {
    year = 1980 + (date >> 9);
    month = (date >> 5) & 15;
    day = date & 31;
}

void unpack_time(uint16_t time, int& hour, int& minute, int& second) {
    hour = time >> 11;
    minute = (time >> 5) & 63;
    second = (time & 31) * 2;
}

}  // namespace dos
