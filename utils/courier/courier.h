// courier: sends the files of a list to the systems of the list whenever
// the files have changed since they were last sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/records.h"

namespace tarn::courier {

// The attributes of the two messages of a delivery mode.
struct Mode {
    uint16_t attach, notify;
};

// The mode of the first character of argument 1: C crash, K crash with a
// temporary attachment, anything else normal.
Mode mode_of(char c);

// A list file: the file pattern (wildcards allowed in its last part) and the
// destination addresses (each cut to 14 characters).
struct List {
    std::string pattern;
    std::vector<std::string> addresses;
};

// False when the file cannot be read or holds no word.
// status (when given) gets the code of a failure to open or read it.
bool read_list(const char* path, List& list, int16_t* status = nullptr);

// A DOS file date as a day of the year with its year; day -1 for an
// impossible date.
struct Stamp {
    int year = 0, day = 0;  // day 0 when there is no such file
    bool operator>(const Stamp& o) const { return year != o.year ? year > o.year : day > o.day; }
};
Stamp stamp_of(uint16_t dos_date);

// nodelist.dat as courier looks systems up in it, read once.
struct Lists {
    std::vector<node_record> nodes;
    // The first record whose TOVE Address equals the address, ignoring case.
    bool look_up(const std::string& address, node_record& found) const;
};
// Reads the nodelist; a missing one holds no system. Status 0, or the code
// of a failure to read one that is there.
int16_t load_lists(const char* nodelist, Lists& lists);

// The first record of a nodelist file whose TOVE Address equals the
// address, ignoring case. False when there is none or no such file.
bool look_up(const char* nodelist, const std::string& address, node_record& found);

// The whole program.
int run(int argc, const char* const* argv);

}  // namespace tarn::courier
