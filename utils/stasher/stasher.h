// stasher: leaves sendable only the messages for the systems of a group and
// hides the others from the mailer; /R brings every hidden message back.
#pragma once

#include <string>
#include <vector>

namespace tarn::stasher {

enum class Call {
    Usage,    // no argument
    Restore,  // /R: bring every held message back, nothing more
    Select,   // a group key
};

Call read_args(int argc, const char* const* argv);

// True when a stasher.ctl key selects the entry: the first three characters
// agree, ignoring case (a shorter command-line key must match the whole key).
bool key_matches(const std::string& entry_key, const std::string& key);

// Reads the key/address pairs of a control file and adds, in file order,
// the address (at most 14 characters) of every pair the key selects. False
// when the file cannot be read.
bool read_selection(const char* path, const std::string& key, std::vector<std::string>& selected);

// The whole program.
int run(int argc, const char* const* argv);

}  // namespace tarn::stasher
