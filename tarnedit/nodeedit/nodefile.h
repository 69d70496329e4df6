// nodelist.dat of the current folder, as the record editor and the browser
// use it: counted, read, rewritten and appended record by record, each access
// opening and closing the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/records.h"

namespace tarn::edit::nodefile {

inline constexpr const char* kName = "nodelist.dat";

// The number of whole records (file size / 198); 0 when the file is missing.
int count();

// Reads record n; false when no whole record lies there.
bool read(int n, node_record& r);

// Writes record n into the existing file (n = count() appends). Status 0
// only when all 198 bytes were written (and forced to the disk); the open
// status when the file cannot be opened (it is never created here).
int16_t write(int n, const node_record& r);

// Appends a record at the end of the file, on the disk when the status is
// 0; a missing file is created holding the record. opened tells whether
// the file could be opened (or made) at all.
int16_t append(const node_record& r, bool& opened);

// Appends always at a record boundary; bytes after the last whole record (a
// record cut short) are kept behind the new one.

// Deletes record n: every other record (and any bytes after the last whole
// one) goes to a temporary file that replaces nodelist.dat whole. On any
// failure the old list stays. Status 0, or the code of the failing step.
int16_t remove(int n);

// The first record from n on that match accepts, read in one pass over the
// file; -1 when none does (or the file cannot be read). Stops at the first
// part record, as read does.
int find(int n, const std::function<bool(const node_record&)>& match);

// Start-up repair of what an older delete cut short left: node.$$$ holding
// more than a delete leaves of it is put back over a missing or short
// nodelist.dat; otherwise it is kept as node.NNN. Never deleted. Gives what
// was done, to be told.
std::vector<std::string> repair();

}  // namespace tarn::edit::nodefile
