// The TOVE message store: one file per message in the message directory,
// named by its number with the extension HTM, a 156-byte header followed by
// the text. The directory is the configuration's email_path, used as a plain
// prefix (it ends in a backslash, or a slash on a Linux installation).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosserv/dosserv.h"
#include "formats/records.h"

namespace tarn::store {

// "<dir><n>.HTM".
std::string message_path(std::string_view dir, int n);

// The number of a message file's name: its leading decimal digits, 0 when it
// has none (README.HTM counts as 0).
int name_number(const char* name);

// An entry of the message folder's *.HTM scan (attribute mask 10h).
struct Listed {
    int number;        // its leading digits, 0 without
    std::string name;  // as the folder spells it
    bool directory;
};

// Every *.HTM entry of dir, in number order (name order among equals).
std::vector<Listed> list(std::string_view dir);

// The highest number among the *.HTM files of dir (attribute mask 10h), 0
// when there is none. Held messages (*.###) are not seen.
int highest(std::string_view dir);

// The next free number: highest + 1, or 1 for an empty store.
int find(std::string_view dir);

// Reads the 156-byte header of a message file into h. Status of the open or
// read; a short read leaves the bytes of h beyond it as they were.
int16_t read_header(const std::string& path, hdr& h);

// Rewrites the header of an existing message in place; the text stays.
// Status 0, or the failure's code (39 for a short write).
int16_t rewrite_header(const std::string& path, const hdr& h);

// Creates a new message file holding the header alone, with the first free
// number from `first` upwards: a name that is already taken (another program
// got there first) is never overwritten, the next number is tried instead.
// Status 0 with number and path set, or the failure's code; a file that could
// not be written completely is removed again. A text given is written after
// the header in the same write, in text mode (every LF stored as CR LF).
int16_t create_message_from(std::string_view dir, int first, const hdr& h, int& number,
                            std::string& path, std::string_view text = {});

// The same from the next free number of the directory.
int16_t create_message(std::string_view dir, const hdr& h, int& number, std::string& path);

// A text as a text-mode write stores it: every LF as CR LF.
std::string stored_text(std::string_view text);

// Appends text to a message in text mode: every LF is stored as CR LF.
// Status 0 only when all of it reached the file.
int16_t append_text(const std::string& path, std::string_view text);

// The numbered walk: for n from 1 to bound, calls visit(n, path) for every
// message file that exists; gaps are skipped.
template <class Visit>
void walk(std::string_view dir, int bound, Visit visit) {
    for (int n = 1; n <= bound; ++n) {
        std::string path = message_path(dir, n);
        if (dos::filexist(path.c_str())) visit(n, path);
    }
}

}  // namespace tarn::store
