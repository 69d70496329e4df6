// The text editor's store: every line of the file is one row of a fixed
// width R (the longest line plus one), rows lie back to back in a chain of
// 1 024-byte blocks, and a text position is one linear offset into the
// concatenation of the blocks. A row holds the line's characters padded with
// spaces and ends in a 0 byte; a tab is held as a run of tab bytes (9) that
// reaches the next tab stop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn::edit {

inline constexpr int kBlockSize = 1024;
inline constexpr int kMaxBlocks = 500;
inline constexpr uint8_t kTabByte = 9;

class TextStore {
public:
    explicit TextStore(int row_width) : row_width_(row_width) {}

    int row_width() const { return row_width_; }
    // The offset just past the last row.
    int32_t end() const { return end_; }
    // The rows the editor treats as present (0 for an empty file, which
    // still shows one blank row).
    int rows() const { return rows_; }
    void set_rows(int n) { rows_ = n; }
    int blocks() const { return int(blocks_.size()); }

    // The byte at offset p (0 <= p < end).
    uint8_t at(int32_t p) const { return blocks_[p / kBlockSize][p % kBlockSize]; }
    void set(int32_t p, uint8_t v) { blocks_[p / kBlockSize][p % kBlockSize] = v; }

    // Appends one byte; false when the block table is full or no block can
    // be had (the store is unchanged then).
    bool push(uint8_t b);
    // Appends a row of spaces ending in its 0 byte; false as push.
    bool push_blank_row();

    // Opens a row of spaces after row n (the rows behind it move one row
    // towards the end); false, changing nothing, when no block can be had.
    bool open_row_after(int n);
    // Removes row n (the rows behind it move one row towards the start) and
    // frees the blocks the text no longer reaches.
    void remove_row(int n);

    // Frees every block.
    void clear();
    void swap(TextStore& other);

private:
    bool reserve(int64_t bytes);
    void shrink();

    int row_width_;
    int32_t end_ = 0;
    int rows_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

// Loading and saving results.
inline constexpr int kTextOk = 0;
inline constexpr int kTextNoMemory = -1;
inline constexpr int kTextMissing = 1;      // no file of that name: it may be created
inline constexpr int kTextUnreadable = 2;   // it is there but cannot be opened for reading
inline constexpr int kTextNotRegular = 3;   // a folder, a device, a pipe

// Loads a text file into a fresh store of into's row width, expanding tabs
// with tab width tab: 0, kTextNoMemory when the rows need more than the
// block table holds or the file is larger than any text the store can hold
// (reading stops there; into is then empty), or one of the codes above
// (into untouched). Only regular files are read.
//
// A file the store cannot hold unchanged is loaded as far as it goes, and
// read_only (when given) says why a save would damage it: a line longer
// than a row (tabs expanded), a NUL byte, bytes after a Ctrl-Z, or a file
// (or folder) that cannot be written. It is left empty for a text that
// saves back as it was read.
int load_text(const char* name, int tab, TextStore& into, std::string* read_only = nullptr);

// The bytes a save writes: every row without its trailing blanks, a run of
// n tab bytes as ceil(n / tab) tabs, each line ended by CR LF (and so is a
// line feed typed into a row).
std::string saved_text(const TextStore& store, int tab);

// The backup name of a file: the name cut at its first '.', and ".bak".
std::string backup_name(const std::string& name);

// Saves the store over the file: 0, or -1 when nothing could be written.
// The new text is written whole under a temporary name and renamed over the
// file (through a symbolic link, over the file it points to), which keeps
// its mode, owner and group; the file is never missing or cut. With backup
// set a copy of the old file is made under its backup name first (an old
// backup replaced); when it cannot be made nothing is written. A file whose
// own name is its backup name gets no backup step.
int save_text(const std::string& name, const TextStore& store, int tab, bool backup);

}  // namespace tarn::edit
