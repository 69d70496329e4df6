#include "compilers/eventcomp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/actionbox.h"
#include "compilers/textnum.h"
#include "dosserv/dosserv.h"
#include "screen/video.h"
#include "screen/window.h"
#include "util/strfilt.h"

namespace tarn::edit {

namespace {

constexpr int16_t kYes = 1, kNo = 2;

void set_defaults(event_record& e) {
    e = event_record{};
    e.cbis_allowed = e.tove_allowed = e.fido_allowed = kNo;
    e.accept_requests = e.restrict_requests = e.dynamic = kNo;
    e.exit_on_inbound = e.pickup_allowed = e.poll = kNo;
    e.days.fill(kNo);
}

int minute_of(const event_record& e) { return 60 * e.start_hour + e.start_minute; }

// H:M H:M. Every scan stops at the end of the value; missing parts are 0.
// The sums are taken in wrapping 32-bit arithmetic and the record keeps
// their low 16 bits.
void event_time(event_record& e, const std::string& v) {
    std::size_t c1 = v.find(':');
    std::size_t end1 = c1 == std::string::npos ? v.size() : c1;
    uint32_t sh = uint32_t(text::leading_number(v.substr(0, end1)));
    std::size_t b = c1 == std::string::npos ? v.size() : v.find(' ', c1 + 1);
    if (b == std::string::npos) b = v.size();
    uint32_t sm = c1 == std::string::npos ? 0 : uint32_t(text::leading_number(v.substr(c1 + 1, b - c1 - 1)));
    uint32_t eh = 0, em = 0;
    if (b < v.size()) {
        std::size_t c2 = v.find(':', b + 1);
        std::size_t end2 = c2 == std::string::npos ? v.size() : c2;
        eh = uint32_t(text::leading_number(v.substr(b + 1, end2 - b - 1)));
        if (c2 != std::string::npos) em = uint32_t(text::leading_number(v.substr(c2 + 1)));
    }
    e.start_hour = int16_t(uint16_t(sh));
    e.start_minute = int16_t(uint16_t(sm));
    e.duration = int16_t(uint16_t((60u * eh + em) - (60u * sh + sm)));
}

void run_on(event_record& e, const std::string& v) {
    static const char* const kDays[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    std::size_t i = 0;
    while (i <= v.size()) {
        std::size_t j = v.find(' ', i);
        if (j == std::string::npos) j = v.size();
        std::string w = v.substr(i, j - i);
        for (int d = 0; d < 7; ++d)
            if (text::begins_blind(w, kDays[d])) e.days[std::size_t(d)] = kYes;
        if (text::begins_blind(w, "ALL")) e.days.fill(kYes);
        if (text::begins_blind(w, "WEEKEND")) e.days[5] = e.days[6] = kYes;
        i = j + 1;
    }
}

struct Keyword {
    const char* word;
    std::size_t value_pos;  // where the value starts; 0 for a switch
    int16_t event_record::*flag;
    int32_t event_record::*number;
};

const Keyword kKeywords[] = {
    {"begin event define", 0, nullptr, nullptr},
    {"Event Time", 11, nullptr, nullptr},
    {"Run Event on", 13, nullptr, nullptr},
    {"Tag Name", 9, nullptr, nullptr},
    {"max requests per session", 25, nullptr, &event_record::max_requests},
    {"max kilo bytes requested per session", 37, nullptr, &event_record::max_request_kb},
    {"min connect rate for requests", 30, nullptr, &event_record::min_request_rate},
    {"exit errorlevel", 16, nullptr, &event_record::exit_errorlevel},
    {"POLL", 0, &event_record::poll, nullptr},
    {"event dynamic", 0, &event_record::dynamic, nullptr},
    {"cbis allowed", 0, &event_record::cbis_allowed, nullptr},
    {"tove allowed", 0, &event_record::tove_allowed, nullptr},
    {"fido allowed", 0, &event_record::fido_allowed, nullptr},
    {"accept file requests", 0, &event_record::accept_requests, nullptr},
    {"Exit on Inbound", 0, &event_record::exit_on_inbound, nullptr},
    {"restrict requests to primary nodelist", 0, &event_record::restrict_requests, nullptr},
    {"pickup allowed", 0, &event_record::pickup_allowed, nullptr},
    {"End Event Definition", 0, nullptr, nullptr},
};

}  // namespace

void EventCompiler::line(const std::string& l) {
    event_record& e = current;
    for (const Keyword& kw : kKeywords) {
        if (!text::prefix_blind(l, kw.word, std::strlen(kw.word))) continue;
        std::string v = value_at(l, kw.value_pos);
        if (kw.flag) {
            e.*kw.flag = kYes;
        } else if (kw.number) {
            e.*kw.number = text::leading_number(v);
        } else if (kw.word == kKeywords[0].word) {
            set_defaults(e);
        } else if (kw.word == kKeywords[1].word) {
            event_time(e, v);
        } else if (kw.word == kKeywords[2].word) {
            run_on(e, v);
        } else if (kw.word == kKeywords[3].word) {
            if (v.size() <= 3) e.tag = v;
        } else {
            records.push_back(e);
        }
    }
}

void sort_events(std::vector<event_record>& ev) {
    std::stable_sort(ev.begin(), ev.end(), [](const event_record& a, const event_record& b) {
        if (minute_of(a) != minute_of(b)) return minute_of(a) < minute_of(b);
        return a.dynamic == 1 && b.dynamic != 1;
    });
}

std::string daily_test(const std::vector<event_record>& ev, int& failed_day) {
    char msg[64];
    for (int d = 0; d < 7; ++d) {
        failed_day = d;
        int t = 0;
        while (t < 1440) {
            const event_record* found = nullptr;
            for (const event_record& e : ev)
                if (e.days[std::size_t(d)] == 1 && e.dynamic != 1 && minute_of(e) == t) {
                    found = &e;
                    break;
                }
            if (!found) {
                std::snprintf(msg, sizeof msg, "No event scheduled for %02d:%02d.", t / 60, t % 60);
                return msg;
            }
            if (found->duration <= 0) {
                // The schedule would never leave this minute (or go back).
                std::snprintf(msg, sizeof msg, "Event at %02d:%02d does not move on in time.",
                              t / 60, t % 60);
                return msg;
            }
            t += found->duration;
            if (t > 1440) return "Event can't span Midnight!";
        }
    }
    failed_day = -1;
    return "";
}

void action_compile_events() {
    if (!dos::filexist("event.ini")) return;
    Window* w = open_action_box();
    EventCompiler comp;
    // Lines are trimmed and their blank runs made one; case is kept.
    const unsigned clean = kFiltTidy;
    int16_t read = dos::kOk;
    read_keyword_lines("event.ini", clean, w, [&](const std::string& l) {
        comp.line(l);
        return true;
    }, &read);
    if (read != dos::kOk) {
        // Half a schedule would replace the whole one: the old one stays.
        tell_in_window(w, "Cannot read event.ini (DOS error %d); event.dat is kept.", read);
        win_close(w);
        return;
    }
    // All records are sorted and kept; the whole file replaces the old one
    // once it is complete.
    sort_events(comp.records);
    std::vector<uint8_t> bytes;
    for (const event_record& e : comp.records) {
        auto b = e.bytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    if (int16_t st = dos::savefil("event.dat", bytes.data(), bytes.size()); st != dos::kOk) {
        tell_in_window(w, "Cannot write event.dat (DOS error %d); the old one is kept.", st);
        win_close(w);
        return;
    }

    win_cls(w);
    win_gotoxy(0, 0);
    win_printf(w, 1, "Testing Daily Event Schedule");
    static const char* const kShort[7] = {"Mon", "Tue", "Wed", "Thr", "Fri", "Sat", "Sun"};
    int failed = -1;
    std::string message = daily_test(comp.records, failed);
    // Show each day as it is checked, up to the one that failed.
    for (int d = 0; d < 7 && (failed < 0 || d <= failed); ++d) {
        win_gotoxy(1, 0);
        win_printf(w, 0, "Checking %s", kShort[d]);
    }
    if (!message.empty()) {
        win_cls(w);
        win_printf(w, 0, "%s", message.c_str());
        int code;
        kbd_read(code);
    }
    win_close(w);
}

}  // namespace tarn::edit
