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

// The highest number a message can have: its name must stay an 8.3 name,
// which every wildcard scan of the folder sees.
inline constexpr int kMaxNumber = 99999999;

// The status of a create when every number up to kMaxNumber is taken from
// the first one tried (DOS's "cannot make directory entry").
inline constexpr int16_t kErrNoNumber = 82;

// A create's or append's failure status in words: "DOS error <n>", or for
// kErrNoNumber that the store's numbers are used up.
std::string status_text(int16_t st);

// A folder as a message names it: the text as configured, followed by the
// absolute folder it leads to from the current one when that reads
// differently ("./MAIL/ (/srv/bbs/msgs/mail/)"), so a relative or
// drive-letter path tells where it was looked for.
std::string folder_text(std::string_view dir);

// The number of a message file's name "<n>.<ext>": n in decimal without
// leading zeros, 1 to kMaxNumber, the extension in any letter case. Any other
// name (README.HTM, 007.HTM, 1A.HTM, 0.HTM) is no message and gives 0.
int name_number(std::string_view name, std::string_view ext = "HTM");

// A message file of the folder.
struct Listed {
    int number;
    std::string name;  // as the folder spells it
    bool directory;
};

// The messages among the *.<ext> entries of dir (attribute mask 10h), in the
// order the scan returns them. Entries whose names are not messages are left
// out. status (when given) gets 0, or the code of a failure to read the
// folder (what was found is then not the whole store).
std::vector<Listed> scan(std::string_view dir, std::string_view ext = "HTM", int16_t* status = nullptr);

// The same in number order.
std::vector<Listed> list(std::string_view dir, std::string_view ext = "HTM", int16_t* status = nullptr);

// Whether the folder can be read: 0 (also for an empty folder), or the code
// of the failure (3 when it does not exist).
int16_t folder_status(std::string_view dir);

// Removes the temporaries that dead runs left in the message folder while
// writing its files (messages, packets, request files, their kept copies
// and the gateway's journal). Gives the host paths removed, to be told.
std::vector<std::string> sweep(std::string_view dir);

// The highest message number of dir, 0 when there is none. Held messages
// (*.###) are not seen.
int highest(std::string_view dir);

// The next free number: highest + 1, or 1 for an empty store. It is above
// kMaxNumber when the store holds that number.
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
// not be written completely is removed again. No number above kMaxNumber is
// ever used: kErrNoNumber when none is left. A text given is written after
// the header in the same write, in text mode (every LF stored as CR LF).
// With sync_folder false the folder is not forced (see dos::writenew).
int16_t create_message_from(std::string_view dir, int first, const hdr& h, int& number,
                            std::string& path, std::string_view text = {}, bool sync_folder = true);

// The same into a batch of new files (see dos::NewFileBatch): the message
// takes its name only when the batch is committed, and is on the disk then.
// A number whose file exists by now is skipped here; one taken before the
// commit is the commit's to replace.
int16_t add_message(dos::NewFileBatch& batch, std::string_view dir, int first, const hdr& h, int& number,
                    std::string& path, std::string_view text = {});

// The same from the next free number of the directory.
int16_t create_message(std::string_view dir, const hdr& h, int& number, std::string& path);

// A text as a text-mode write stores it: every LF as CR LF.
std::string stored_text(std::string_view text);

// Appends text to an existing file in text mode: every LF is stored as CR LF.
// Status 0 only when all of it reached the file; otherwise the file is cut
// back to its old length, so it never ends in part of the text.
int16_t append_text(const std::string& path, std::string_view text);

// The numbered walk: calls visit(n, path) for every message file from 1 to
// bound, in number order; gaps are skipped. One listing of the folder gives
// them, so the walk costs what the store holds, not its highest number.
template <class Visit>
void walk(std::string_view dir, int bound, Visit visit) {
    for (const Listed& e : list(dir)) {
        if (e.number > bound) break;
        if (!e.directory) visit(e.number, std::string(dir) + e.name);
    }
}

}  // namespace tarn::store
