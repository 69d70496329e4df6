// Events / Compile: event.ini into the sorted event.dat, then the daily test
// of the schedule.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"

namespace tarn::edit {

// The keyword part of the compiler: acts on cleaned lines, appending a
// record at every End Event Definition.
class EventCompiler {
public:
    void line(const std::string& cleaned);
    std::vector<event_record> records;
    // The record being built; it persists from line to line of one compile.
    event_record current;
};

// Sorts by start minute; at the same start dynamic events first; the order
// of other equals is kept.
void sort_events(std::vector<event_record>& events);

// The daily test over the records as stored: "" when every day is covered,
// else the message the window shows.
std::string daily_test(const std::vector<event_record>& events, int& failed_day);

// The whole action in the current directory.
void action_compile_events();

}  // namespace tarn::edit
