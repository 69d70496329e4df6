// rozaduru: re-addresses waiting messages for listed users to the systems
// they are reached at, and gives messages written by them this system's
// origin.
#pragma once

#include <string>
#include <vector>

namespace tarn::rozaduru {

struct Entry {
    std::string name, address;
};

enum class Control {
    Missing,         // no control file
    Unreadable,      // one that cannot be opened or read whole
    Read,            // entries filled in
    NameTooLong,     // `bad` holds the name
    AddressTooLong,  // `bad` holds the address
};

// Reads a control file of "user name,address" lines, each cut at 99
// characters and at the first semicolon, cleaned and upper-cased; lines
// without a comma are skipped. Stops at the first name of more than 25 or
// address of more than 14 characters.
Control read_control(const char* path, std::vector<Entry>& entries, std::string& bad);

// The last entry for a user, ignoring case, or nullptr.
const Entry* entry_for(const std::vector<Entry>& entries, const std::string& user);

// The whole program.
int run();

}  // namespace tarn::rozaduru
