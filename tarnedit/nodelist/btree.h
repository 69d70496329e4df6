// The B-tree index file: a 1030-byte header holding the root block, then
// 1024-byte blocks of variable-length entries (child offset, record number,
// NUL-terminated key) in case-insensitive key order. The root lives in the
// handle; other blocks go through the handle's write-back block store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"

namespace tarn::edit {

inline constexpr int kBlockSize = 1024;
inline constexpr int kEntryArea = 1014;
inline constexpr int kHeaderSize = 1030;
inline constexpr int kMaxLevels = 8;
// The DOS code of "insufficient memory", the status of an index that ran
// out of memory while it was built.
inline constexpr int16_t kErrNoMemory = 8;

// The longest key an entry holds; a longer one is cut there.
inline constexpr int kKeyMax = 99;

struct IndexEntry {
    int32_t child = -1;
    int32_t record = 0;
    char key[kKeyMax + 1] = {};
};

// How much memory an index being built may hold: half of it caches blocks,
// the other half (less 16 bytes per block of the file) holds entries not yet
// placed in their leaf. Everything else lives in the temporary file itself.
inline constexpr std::size_t kResidentIndexBytes = std::size_t(kHeaderSize) + 16384u * kBlockSize;

struct IndexStore;
struct IndexStoreFree {
    void operator()(IndexStore* s) const;
};

struct IndexHandle {
    dos::SafeOutput out;  // the index is built under a temporary name
    int level = 0;
    bool dups = false;
    struct Pos {
        int32_t block = 0;  // offset of the block at this level
        int entry = -1;     // offset of the current entry, -1 before the first
    } pos[kMaxLevels];
    uint8_t root[kBlockSize] = {};
    int32_t free_head = -1;
    int16_t levels = 1;
    int32_t file_end = kHeaderSize;
    int16_t status = 0;  // the first failure: the index will not be made
    // The blocks being built: a cache of blocks over the temporary file, and
    // the entries bound for leaves that are not in the cache, kept until the
    // leaf is read anyway (to split it) or the room for them is full (then
    // every leaf is brought up to date in one pass over the file). At most
    // resident_limit bytes are held however large the index grows.
    std::unique_ptr<IndexStore, IndexStoreFree> store;
    std::size_t resident_limit = kResidentIndexBytes;
};

// Key order: bytes compared after folding A-Z to a-z; a prefix sorts first.
int key_compare(const char* a, const char* b);

int index_create(const char* name, IndexHandle& h, bool allow_duplicates);
int index_add(IndexEntry& e, IndexHandle& h);
// Writes the header and every dirty block, and makes the file the index.
// Returns 1, or 0 when the index could not be written (the old file stays).
int index_close(IndexHandle& h);

// A reader's look-up in a finished index file: the record of the first
// equal entry the search meets. False when the key is not there.
bool index_find(const char* name, const char* key, int32_t& record);

}  // namespace tarn::edit
