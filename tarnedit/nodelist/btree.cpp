#include "nodelist/btree.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

#include "formats/bytes.h"
#include "util/text.h"

namespace tarn::edit {

namespace {

using bytes::get_i16;
using bytes::get_i32;
using bytes::put_i16;
using bytes::put_i32;

int32_t self_pos(const uint8_t* b) { return get_i32(b, 0); }
int used_bytes(const uint8_t* b) { return get_i16(b, 4); }
int32_t left_child(const uint8_t* b) { return get_i32(b, 6); }
uint8_t* entries(uint8_t* b) { return b + 10; }
const uint8_t* entries(const uint8_t* b) { return b + 10; }
int entry_size(const uint8_t* e) { return 9 + int(strnlen(reinterpret_cast<const char*>(e + 8), kKeyMax + 1)); }
int entry_size(const IndexEntry& e) { return 9 + int(strnlen(e.key, kKeyMax)); }

}  // namespace

// Where the entries of a block start, for a binary search; built when the
// block is searched after a change.
struct EntryTable {
    int16_t count = -1;  // -1: not built since the block changed
    uint16_t at[kEntryArea / 9 + 1];
};

// A search aid for a block above the leaves, which every key passes: of
// each entry's key the eight bytes after the beginning all of them share
// (letters folded, zeros past the key's end), as numbers that compare as
// the keys do, in the order of the entries; and what the way down needs of
// the block, so that the search reaches into a few lines of memory only.
constexpr int kGuideMost = 64;  // a block of more entries is searched as a leaf is
struct alignas(64) Guide {
    int16_t count = -1;   // -1: not made since the block changed; -2: no guide
    int16_t shared = 0;   // how many bytes every entry's key begins with
    uint64_t top[7];      // key[8], key[16] ...: which eight keys to look among
    uint64_t key[kGuideMost];
    // Where the way down goes after the entries below step k: the child of
    // the last of them (the left child when there is none) and where that
    // entry starts (-1 for none).
    struct Step {
        int32_t child;
        int32_t at;
    } step[kGuideMost + 1];
    char prefix[kKeyMax + 1 + 8];  // the bytes shared, as entry 0 has them
};

// A block held in memory (placed in pieces of memory of the store's own,
// never destroyed one by one).
struct Slot {
    int32_t off = -1;  // the block's file offset, -1 for a free slot
    int32_t index = 0;
    Guide* guide = nullptr;  // its guide (one of IndexStore::guides), if any
    bool dirty = false, ref = false;
    EntryTable table;
    uint8_t block[kBlockSize] = {};
};

static_assert(std::is_trivially_destructible_v<Slot>);

// What the store knows of each block of the file, by block number.
struct BlockInfo {
    int32_t used = 0;               // used bytes of a block not in memory, pending entries included
    int32_t last = -1;              // its last pending entry: an offset in IndexStore::pending
    int32_t slot = -1;              // its slot; -1: in the file; -2 - k: number k waiting to be written
};

struct IndexStore {
    // The slots live in pieces of 2 MB, each on one huge page where the
    // system gives them: the cache is reached at random, and a page-table
    // walk for every block would cost more than the search in it.
    struct Piece {
        void* base;
        std::size_t bytes;
    };
    std::vector<Piece> pieces;
    Slot* piece_next = nullptr;
    std::size_t piece_left = 0;
    std::vector<Slot*> slots;
    std::size_t max_slots = 8, hand = 0;
    std::vector<BlockInfo> info;
    // Entries bound for leaves not in memory, each: the offset of the one
    // before it for the same leaf (int32, -1 for the first), record (int32),
    // key length (byte), key.
    std::vector<uint8_t> pending;
    std::size_t pending_room = 0;  // for the pending entries and info together
    std::vector<uint8_t> window;   // a run of blocks being brought up to date or written
    std::vector<int32_t> walks;    // the pending entries of each leaf of the run
    // Changed blocks put out of the cache wait here to be written together,
    // in the order of their offsets, neighbours in one write.
    std::vector<uint8_t> behind;
    std::vector<int32_t> behind_off;  // their offsets; -1: taken back into the cache
    std::size_t behind_max = 0;
    EntryTable root_table;
    // Guides of the blocks above the leaves, as many as guides_max.
    std::vector<std::unique_ptr<Guide>> guides;
    std::vector<Guide*> free_guides;
    std::size_t guides_max = 0;
    Guide root_guide;
};

void IndexStoreFree::operator()(IndexStore* s) const {
    for (auto& p : s->pieces) ::munmap(p.base, p.bytes);
    delete s;
}

namespace {

constexpr int kWindowBlocks = 128;
// A leaf has room for fewer pending entries than this.
constexpr int kLeafMost = kEntryArea / 9 + 1;
constexpr int kPendingHead = 9;

inline int compare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = uint8_t(*a), y = uint8_t(*b);
        if (x == y) {
            if (x == 0) return 0;
            continue;
        }
        x = text::lower(x), y = text::lower(y);
        if (x != y) return x < y ? -1 : 1;
    }
}

// Once a status is set, write_at writes nothing more and index_close discards the file.
void fail(IndexHandle& h, int16_t status) {
    if (h.status == 0) h.status = status;
}

std::size_t block_number(int32_t off) { return std::size_t(off - kHeaderSize) / kBlockSize; }

void write_at(IndexHandle& h, int32_t off, const uint8_t* data, uint32_t n) {
    if (off < 0 || h.status != 0) return;
    int16_t st = dos::writeat(h.out.handle(), off, n, data);
    if (st != dos::kOk) fail(h, st);
}

// Reads n bytes at off; what lies past the end of the file reads as zeros.
void read_at(IndexHandle& h, int32_t off, uint8_t* data, uint32_t n = kBlockSize) {
    if (off < 0 || h.status != 0) {
        std::memset(data, 0, n);
        return;
    }
    uint32_t got = 0;
    if (dos::readat(h.out.handle(), off, n, data, got) != dos::kOk) got = 0;
    if (got < n) std::memset(data + got, 0, n - got);
}

// Writes m blocks, given in the order of their offsets (off(k), data(k)),
// each run of neighbours at once.
template <class Off, class Data>
void write_runs(IndexHandle& h, std::size_t m, Off off, Data data) {
    IndexStore& st = *h.store;
    st.window.resize(std::size_t(kWindowBlocks) * kBlockSize);
    for (std::size_t i = 0; i < m;) {
        int32_t first = off(i);
        std::size_t j = i + 1;
        while (j < m && j - i < std::size_t(kWindowBlocks) && off(j) == first + int32_t(j - i) * kBlockSize) ++j;
        if (j - i == 1) {
            write_at(h, first, data(i), kBlockSize);
        } else {
            for (std::size_t k = i; k < j; ++k) std::memcpy(st.window.data() + (k - i) * kBlockSize, data(k), kBlockSize);
            write_at(h, first, st.window.data(), uint32_t((j - i) * kBlockSize));
        }
        i = j;
    }
}

// Writes the blocks waiting to be written.
void write_behind(IndexHandle& h) {
    IndexStore& st = *h.store;
    std::size_t n = st.behind_off.size();
    if (n == 0) return;
    uint16_t order[256];
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (st.behind_off[k] >= 0) order[m++] = uint16_t(k);
    std::sort(order, order + m, [&](uint16_t a, uint16_t b) { return st.behind_off[a] < st.behind_off[b]; });
    write_runs(
        h, m, [&](std::size_t k) { return st.behind_off[order[k]]; },
        [&](std::size_t k) { return st.behind.data() + std::size_t(order[k]) * kBlockSize; });
    for (std::size_t k = 0; k < m; ++k) st.info[block_number(st.behind_off[order[k]])].slot = -1;
    st.behind_off.clear();
}

// entry_size of the entry at `at` of block b, the key's end found eight
// bytes at a time within the block.
inline int entry_size_at(const uint8_t* b, int at) {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    int key = 10 + at + 8, room = std::min(kKeyMax + 1, kBlockSize - key), i = 0;
    for (; i + 8 <= room; i += 8) {
        uint64_t x;
        std::memcpy(&x, b + key + i, 8);
        if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
        if (uint64_t z = (x - ones) & ~x & high) return 9 + i + __builtin_ctzll(z) / 8;
    }
    return 9 + i + int(strnlen(reinterpret_cast<const char*>(b + key + i), std::size_t(kKeyMax + 1 - i)));
}

void build_table(const uint8_t* b, EntryTable& t) {
    int used = std::min(used_bytes(b), kEntryArea), n = 0;
    for (int at = 0; at < used; at += entry_size_at(b, at)) t.at[n++] = uint16_t(at);
    t.count = int16_t(n);
}

// Eight bytes with A-Z folded to a-z.
inline uint64_t fold8(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    uint64_t low7 = x & ~high;
    uint64_t from_a = low7 + ones * (0x80 - 'A');    // top bit set where at least 'A'
    uint64_t past_z = low7 + ones * (0x80 - 'Z' - 1);  // top bit set where above 'Z'
    return x | ((from_a & ~past_z & ~x & high) >> 2);
}

inline uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// compare, for strings whose first `from` bytes are known to be equal
// (letters folded); same tells how many are. Eight bytes at a time while
// both have `room` bytes readable from their start.
inline int compare_from(const char* a, const char* b, int from, int& same, int room) {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    int i = from;
    for (; i + 8 <= room; i += 8) {
        uint64_t x = load8(a + i), y = load8(b + i);
        uint64_t stop = (fold8(x) ^ fold8(y)) | ((x - ones) & ~x & high);
        if (stop == 0) continue;
        // The first byte that differs or ends a: past it nothing counts.
        int k = __builtin_ctzll(stop) / 8;
        int p = text::lower(uint8_t(a[i + k])), q = text::lower(uint8_t(b[i + k]));
        same = i + k;
        return p == q ? 0 : p < q ? -1 : 1;
    }
    for (;; ++i) {
        int x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x != y) {
            x = text::lower(x), y = text::lower(y);
            if (x != y) {
                same = i;
                return x < y ? -1 : 1;
            }
        } else if (x == 0) {
            same = i;
            return 0;
        }
    }
}

// The index in the table of the first entry not below key (which has
// kKeyMax + 1 bytes). Every entry between two others shares with key at
// least the shorter of their common beginnings with it: each comparison
// starts there.
int lower_bound(const uint8_t* b, const EntryTable& t, const char* key, bool& equal) {
    int lo = 0, hi = t.count, same_lo = 0, same_hi = 0;
    equal = false;
    while (lo < hi) {
        int mid = (lo + hi) / 2, same;
        int at = 10 + t.at[mid] + 8;
        int c = compare_from(key, reinterpret_cast<const char*>(b + at), std::min(same_lo, same_hi), same,
                             std::min(kKeyMax + 1, kBlockSize - at));
        bool below = c <= 0;
        hi = below ? mid : hi;
        same_hi = below ? same : same_hi;
        equal = below ? c == 0 : equal;
        lo = below ? lo : mid + 1;
        same_lo = below ? same_lo : same;
    }
    if (lo == t.count) equal = false;
    return lo;
}

// Eight bytes of s from `from` (zeros past its end) with letters folded,
// as a number that compares as they do; s has `room` bytes readable.
inline uint64_t key8(const char* s, int from, int room) {
    uint64_t x = 0;
    if (from + 8 <= room) {
        constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
        x = load8(s + from);
        if (uint64_t z = (x - ones) & ~x & high) {
            int k = __builtin_ctzll(z) / 8;
            x = k == 0 ? 0 : x & (~0ull >> (64 - 8 * k));
        }
    } else {
        for (int i = 0; i < 8 && from + i < room && s[from + i] != 0; ++i)
            x |= uint64_t(uint8_t(s[from + i])) << (8 * i);
    }
    return __builtin_bswap64(fold8(x));
}

const char* key_at(const uint8_t* b, const EntryTable& t, int i) {
    return reinterpret_cast<const char*>(b + 10 + t.at[i] + 8);
}

int key_room(const EntryTable& t, int i) { return std::min(kKeyMax + 1, kBlockSize - (10 + t.at[i] + 8)); }

void build_guide(const uint8_t* b, const EntryTable& t, Guide& g) {
    int n = t.count, shared = 0;
    if (n > kGuideMost) {
        g.count = -2;
        return;
    }
    if (n > 1) {
        // The first and the last entry share what every entry shares.
        compare_from(key_at(b, t, 0), key_at(b, t, n - 1), 0, shared, std::min(key_room(t, 0), key_room(t, n - 1)));
    } else if (n == 1) {
        shared = int(strnlen(key_at(b, t, 0), std::size_t(key_room(t, 0))));
    }
    for (int i = 0; i < n; ++i) {
        g.key[i] = key8(key_at(b, t, i), shared, key_room(t, i));
        g.step[i + 1] = {get_i32(entries(b) + t.at[i], 0), t.at[i]};
    }
    for (int i = 0; 8 * (i + 1) < n; ++i) g.top[i] = g.key[8 * (i + 1)];
    g.step[0] = {left_child(b), -1};
    std::memset(g.prefix, 0, sizeof g.prefix);
    if (n > 0) std::memcpy(g.prefix, key_at(b, t, 0), std::size_t(shared));
    g.shared = int16_t(shared);
    g.count = int16_t(n);
}

// lower_bound through a block's guide.
int guided_lower_bound(const uint8_t* b, const EntryTable& t, const Guide& g, const char* key, bool& equal) {
    int n = g.count;
    equal = false;
    if (n == 0) return 0;
    int same;
    int c = compare_from(key, g.prefix, 0, same, kKeyMax + 1);
    if (same < g.shared) return c < 0 ? 0 : n;  // below or above every entry
    uint64_t k = key8(key, g.shared, kKeyMax + 1);
    int eight = 0;
    for (int i = 0; 8 * (i + 1) < n; ++i) eight += g.top[i] < k;
    int lo = 8 * eight, end = std::min(lo + 8, n), below = 0;
    for (int i = lo; i < end; ++i) below += g.key[i] < k;
    lo += below;
    if (lo == n || g.key[lo] != k) return lo;
    if ((k & 0xff) == 0) {
        // The key ends within these bytes: the entries with the same ones
        // are equal to it.
        equal = true;
        return lo;
    }
    int hi = lo + 1;
    while (hi < n && g.key[hi] == k) ++hi;
    // Between lo and hi every entry shares shared + 8 bytes with the key.
    int from = g.shared + 8, same_lo = from, same_hi = from;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c2 = compare_from(key, key_at(b, t, mid), std::min(same_lo, same_hi), same,
                              std::min(kKeyMax + 1, key_room(t, mid)));
        if (c2 <= 0) {
            hi = mid;
            same_hi = same;
            equal = c2 == 0;
        } else {
            lo = mid + 1;
            same_lo = same;
        }
    }
    return lo;
}

void put_raw(uint8_t* b, int at, int32_t child, int32_t record, const char* key, int len) {
    int size = 9 + len, used = used_bytes(b);
    std::memmove(entries(b) + at + size, entries(b) + at, std::size_t(used - at));
    put_i32(entries(b) + at, 0, child);
    put_i32(entries(b) + at, 4, record);
    std::memcpy(entries(b) + at + 8, key, std::size_t(len));
    entries(b)[at + 8 + len] = 0;
    put_i16(b, 4, int16_t(used + size));
}

void put_entry(uint8_t* b, int at, const IndexEntry& e) {
    put_raw(b, at, e.child, e.record, e.key, entry_size(e) - 9);
}

// Puts a leaf's pending entries into it, in the order they came: each
// after the first equal entry, else before the first entry above it.
// order: where they are in IndexStore::pending, newest first.
void apply_list(IndexStore& st, const int32_t* order, int n, uint8_t* b) {
    EntryTable t;
    build_table(b, t);
    while (n > 0) {
        const uint8_t* q = st.pending.data() + order[--n];
        int len = q[8];
        char key[kKeyMax + 1];
        std::memcpy(key, q + kPendingHead, std::size_t(len));
        key[len] = 0;
        bool equal;
        int i = lower_bound(b, t, key, equal);
        if (equal) ++i;
        int at = i < t.count ? t.at[i] : used_bytes(b);
        put_raw(b, at, -1, get_i32(q, 4), key, len);
        for (int k = t.count; k > i; --k) t.at[k] = uint16_t(t.at[k - 1] + 9 + len);
        t.at[i] = uint16_t(at);
        ++t.count;
    }
}

void apply_pending(IndexStore& st, BlockInfo& bi, uint8_t* b) {
    int32_t order[kLeafMost];
    int n = 0;
    for (int32_t p = bi.last; p != -1; p = get_i32(st.pending.data() + p, 0)) order[n++] = p;
    apply_list(st, order, n, b);
    bi.last = -1;
}

// Brings every leaf with pending entries up to date, in one pass over the
// file by runs of blocks.
void apply_all(IndexHandle& h) {
    IndexStore& st = *h.store;
    write_behind(h);
    if (st.pending.empty()) return;
    st.window.resize(std::size_t(kWindowBlocks) * kBlockSize);
    std::size_t n = st.info.size();
    for (std::size_t first = 0; first < n && h.status == 0;) {
        if (st.info[first].last == -1) {
            ++first;
            continue;
        }
        std::size_t end = std::min(n, first + kWindowBlocks), last = first;
        int32_t off = int32_t(kHeaderSize + first * kBlockSize);
        read_at(h, off, st.window.data(), uint32_t((end - first) * kBlockSize));
        if (st.walks.empty()) {
            for (std::size_t k = first; k < end; ++k) {
                if (st.info[k].last == -1) continue;
                apply_pending(st, st.info[k], st.window.data() + (k - first) * kBlockSize);
                last = k;
            }
        } else {
            // The pending entries of the run's leaves, their lists followed
            // side by side, a step of each in turn: the waits for memory
            // overlap.
            int count[kWindowBlocks], active[kWindowBlocks], busy = 0;
            int32_t at[kWindowBlocks];
            for (std::size_t k = first; k < end; ++k) {
                int w = int(k - first);
                count[w] = 0;
                at[w] = st.info[k].last;
                if (at[w] != -1) active[busy++] = w;
            }
            while (busy > 0) {
                int still = 0;
                for (int i = 0; i < busy; ++i) {
                    int w = active[i];
                    st.walks[std::size_t(w) * kLeafMost + std::size_t(count[w]++)] = at[w];
                    at[w] = get_i32(st.pending.data() + at[w], 0);
                    if (at[w] != -1) active[still++] = w;
                }
                busy = still;
            }
            for (std::size_t k = first; k < end; ++k) {
                int w = int(k - first);
                if (count[w] == 0) continue;
                apply_list(st, st.walks.data() + std::size_t(w) * kLeafMost, count[w],
                           st.window.data() + std::size_t(w) * kBlockSize);
                st.info[k].last = -1;
                last = k;
            }
        }
        write_at(h, off, st.window.data(), uint32_t((last + 1 - first) * kBlockSize));
        first = end;
    }
    st.pending.clear();
}

constexpr std::size_t kPieceBytes = std::size_t(2) << 20;

// Maps n bytes, at a multiple of kPieceBytes when n is that; null when there
// is no memory for them.
void* map_piece(std::size_t n) {
    if (n == kPieceBytes) {
        void* p = ::mmap(nullptr, 2 * n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            auto a = reinterpret_cast<std::uintptr_t>(p), start = (a + n - 1) & ~(n - 1);
            if (start > a) ::munmap(p, start - a);
            if (start + n < a + 2 * n) ::munmap(reinterpret_cast<void*>(start + n), a + 2 * n - start - n);
            p = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
            ::madvise(p, n, MADV_HUGEPAGE);
#endif
            return p;
        }
    }
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// A new slot, from the current piece or a new one; null without memory.
Slot* new_slot(IndexStore& st) {
    if (st.piece_left == 0) {
        std::size_t per = kPieceBytes / sizeof(Slot), n = std::min(per, st.max_slots - st.slots.size());
        std::size_t bytes = n == per ? kPieceBytes : n * sizeof(Slot);
        st.pieces.reserve(st.pieces.size() + 1);
        void* p = map_piece(bytes);
        if (!p) return nullptr;
        st.pieces.push_back({p, bytes});
        st.piece_next = static_cast<Slot*>(p);
        st.piece_left = n;
    }
    --st.piece_left;
    return new (st.piece_next++) Slot;
}

// Puts a changed block out of memory: among those waiting to be written.
void put_behind(IndexHandle& h, int32_t off, const uint8_t* block) {
    IndexStore& st = *h.store;
    if (st.behind_max == 0) {
        write_at(h, off, block, kBlockSize);
        return;
    }
    if (st.behind_off.size() == st.behind_max) write_behind(h);
    std::size_t k = st.behind_off.size();
    std::memcpy(st.behind.data() + k * kBlockSize, block, kBlockSize);
    st.behind_off.push_back(off);
    st.info[block_number(off)].slot = -2 - int32_t(k);
}

// A slot for a block: a new one while there is room, else the next one the
// clock hand finds not used lately, written first when dirty. A split never
// gets the slot that holds the block it splits.
Slot& take(IndexHandle& h, const uint8_t* keep = nullptr) {
    IndexStore& st = *h.store;
    if (st.slots.size() < st.max_slots) {
        try {
            st.slots.reserve(st.slots.size() + 1);
            if (Slot* p = new_slot(st)) {
                st.slots.push_back(p);
                p->index = int32_t(st.slots.size() - 1);
                p->ref = true;
                return *p;
            }
        } catch (const std::bad_alloc&) {
        }
        fail(h, kErrNoMemory);
        st.max_slots = st.slots.size();
        if (st.slots.empty()) throw std::bad_alloc();
    }
    for (;;) {
        st.hand = (st.hand + 1) % st.slots.size();
        Slot& s = *st.slots[st.hand];
        if (keep && s.block == keep) continue;
        if (s.ref) {
            s.ref = false;
            continue;
        }
        if (s.off >= 0) {
            BlockInfo& bi = st.info[block_number(s.off)];
            bi.slot = -1;
            bi.used = used_bytes(s.block);
            if (s.dirty) put_behind(h, s.off, s.block);
        }
        s.off = -1;
        s.dirty = false;
        s.ref = true;
        s.table.count = -1;
        if (s.guide) {
            st.free_guides.push_back(s.guide);
            s.guide = nullptr;
        }
        return s;
    }
}

Slot* slot_of(uint8_t* block) { return reinterpret_cast<Slot*>(block - offsetof(Slot, block)); }

// The block at a level: the root, or a block in memory, read when it is not
// (and then given its pending entries).
uint8_t* fetch(IndexHandle& h, int level, int32_t off) {
    h.pos[level].block = off;
    if (level == 0) return h.root;
    IndexStore& st = *h.store;
    BlockInfo& bi = st.info[block_number(off)];
    if (bi.slot >= 0) {
        Slot& s = *st.slots[std::size_t(bi.slot)];
        // The search reaches into the table and the block one comparison
        // after the other: their lines are asked for all at once.
        // (The blocks above the leaves are searched through their guides.)
        if (level == h.levels - 1) {
            const char* p = reinterpret_cast<const char*>(&s);
            for (std::size_t k = 0; k < sizeof(Slot); k += 64) __builtin_prefetch(p + k);
        }
        s.ref = true;
        return s.block;
    }
    Slot& s = take(h);
    BlockInfo& b2 = st.info[block_number(off)];
    if (b2.slot <= -2) {
        // Not yet written: taken back as it is.
        std::size_t k = std::size_t(-2 - b2.slot);
        std::memcpy(s.block, st.behind.data() + k * kBlockSize, kBlockSize);
        st.behind_off[k] = -1;
        s.dirty = true;
    } else {
        read_at(h, off, s.block);
    }
    s.off = off;
    b2.slot = s.index;
    if (b2.last != -1) {
        apply_pending(st, b2, s.block);
        s.dirty = true;
    }
    return s.block;
}

EntryTable& table_of(IndexHandle& h, uint8_t* block) {
    return block == h.root ? h.store->root_table : slot_of(block)->table;
}

// Called for every change of a block: its entry table is made again when
// it is next searched.
void mark_dirty(IndexHandle& h, uint8_t* block) {
    if (block == h.root) {
        h.store->root_table.count = -1;
        h.store->root_guide.count = -1;
        return;
    }
    Slot* s = slot_of(block);
    s->dirty = true;
    s->table.count = -1;
    if (s->guide) s->guide->count = -1;
}

// The guide of a block above the leaves; null when there is no room for
// one more.
Guide* guide_of(IndexHandle& h, uint8_t* block) {
    IndexStore& st = *h.store;
    if (block == h.root) return &st.root_guide;
    Slot* s = slot_of(block);
    if (!s->guide) {
        if (!st.free_guides.empty()) {
            s->guide = st.free_guides.back();
            st.free_guides.pop_back();
        } else if (st.guides.size() < st.guides_max) {
            try {
                st.guides.reserve(st.guides.size() + 1);
                st.guides.push_back(std::make_unique<Guide>());
            } catch (const std::bad_alloc&) {
                st.guides_max = st.guides.size();
                return nullptr;
            }
            s->guide = st.guides.back().get();
        } else {
            return nullptr;
        }
        s->guide->count = -1;
    }
    return s->guide;
}

// The position a key is put after in a block above the leaves: the first
// equal entry, else the last entry before it (-1: before the first entry),
// found through the block's guide when it has one.
// child: where the way down goes on.
int guided_position(IndexHandle& h, uint8_t* b, const char* key, bool& equal, int32_t& child) {
    EntryTable& t = table_of(h, b);
    if (t.count < 0) build_table(b, t);
    Guide* g = guide_of(h, b);
    if (g && g->count == -1) build_guide(b, t, *g);
    if (g && g->count >= 0) {
        int lo = guided_lower_bound(b, t, *g, key, equal);
        const Guide::Step& to = g->step[equal ? lo + 1 : lo];
        child = to.child;
        return to.at;
    }
    int lo = lower_bound(b, t, key, equal);
    int cur = equal ? t.at[lo] : lo > 0 ? t.at[lo - 1] : -1;
    child = cur < 0 ? left_child(b) : get_i32(entries(b) + cur, 0);
    return cur;
}

int32_t allocate(IndexHandle& h) {
    if (h.free_head != -1) {
        int32_t off = h.free_head;
        uint8_t b[kBlockSize];
        read_at(h, off, b);
        h.free_head = self_pos(b);
        return off;
    }
    int32_t off = h.file_end;
    h.file_end += kBlockSize;
    try {
        h.store->info.emplace_back();
    } catch (const std::bad_alloc&) {
        fail(h, kErrNoMemory);
    }
    return off;
}

void write_header(IndexHandle& h) {
    uint8_t head[kHeaderSize];
    std::memcpy(head, h.root, kBlockSize);
    put_i32(head, 1024, h.free_head);
    put_i16(head, 1028, h.levels);
    write_at(h, 0, head, kHeaderSize);
}

IndexEntry read_entry(const uint8_t* p) {
    IndexEntry e;
    e.child = get_i32(p, 0);
    e.record = get_i32(p, 4);
    std::memcpy(e.key, p + 8, std::size_t(entry_size(p) - 9));
    return e;
}

// Splits block b (level l) for the new entry n at offset p; returns the
// middle entry for the level above.
IndexEntry split(IndexHandle& h, uint8_t* b, IndexEntry n, int p, bool leaf) {
    int used = used_bytes(b);
    int half = 0;
    for (int at = 0; at < used && at < used / 2 + 4; at += entry_size_at(b, at)) half = at;
    IndexEntry m;
    int msize;
    if (p == half) {
        m = n;
        msize = 0;  // n is not in b: nothing to step over in the new block
    } else {
        m = read_entry(entries(b) + half);
        msize = entry_size(m);
        std::memmove(entries(b) + half, entries(b) + half + msize, std::size_t(used - half - msize));
        used -= msize;
        put_i16(b, 4, int16_t(used));
    }
    // A new leaf goes out of memory at once: the new blocks are made at the
    // end of the file one after the other, and are written in runs. Its
    // entries come as those of any other leaf not in memory.
    uint8_t fresh[kBlockSize];
    Slot* sb = leaf ? nullptr : &take(h, b);
    uint8_t* s = sb ? sb->block : fresh;
    std::memset(s, 0, kBlockSize);
    std::memcpy(entries(s), entries(b) + half, std::size_t(used - half));
    put_i32(s, 0, allocate(h));
    put_i16(s, 4, int16_t(used - half));
    put_i32(s, 6, m.child);
    put_i16(b, 4, int16_t(half));
    m.child = self_pos(s);
    if (p < half) put_entry(b, p, n);
    if (p > half) put_entry(s, p - msize - half, n);
    if (sb) {
        sb->off = self_pos(s);
        sb->dirty = true;
        if (h.status == 0) h.store->info[block_number(sb->off)].slot = sb->index;
    } else if (h.status == 0) {
        h.store->info[block_number(self_pos(s))].used = used_bytes(s);
        put_behind(h, self_pos(s), s);
    }
    mark_dirty(h, b);
    return m;
}

// Inserts e at a level.
void insert(IndexHandle& h, int level, IndexEntry e) {
    for (;;) {
        uint8_t* b = fetch(h, level, h.pos[level].block);
        int cur = h.pos[level].entry;
        int at = cur < 0 ? 0 : cur + entry_size(entries(b) + cur);
        h.pos[level].entry = at;
        mark_dirty(h, b);
        if (used_bytes(b) + entry_size(e) <= kEntryArea) {
            put_entry(b, at, e);
            return;
        }
        IndexEntry m = split(h, b, e, at, level == h.levels - 1);
        if (h.status != 0) return;
        if (level == 0) {
            // A new root holding only m; the old root moves to a block of its own.
            uint8_t r[kBlockSize];
            std::memcpy(r, h.root, kBlockSize);
            put_i32(r, 0, allocate(h));
            if (h.status != 0) return;
            write_at(h, self_pos(r), r, kBlockSize);
            h.store->info[block_number(self_pos(r))].used = used_bytes(r);
            std::memset(h.root, 0, kBlockSize);
            put_i32(h.root, 6, self_pos(r));
            put_i16(h.root, 4, 0);
            put_entry(h.root, 0, m);
            mark_dirty(h, h.root);
            for (int l = kMaxLevels - 1; l > 0; --l) h.pos[l] = h.pos[l - 1];
            h.pos[0] = {0, 0};
            h.pos[1].block = self_pos(r);
            ++h.levels;
            return;
        }
        --level;
        e = m;
    }
}

}  // namespace

int key_compare(const char* a, const char* b) { return compare(a, b); }

int index_create(const char* name, IndexHandle& h, bool allow_duplicates) {
    h.store.reset(new IndexStore);
    IndexStore& st = *h.store;
    // Half the memory caches blocks (eight at least), the rest holds the
    // pending entries.
    std::size_t half = h.resident_limit / 2;
    // Up to 128 changed blocks wait to be written together, an eighth of
    // the cache at most.
    st.behind_max = std::min<std::size_t>(128, half / kBlockSize / 8);
    // An eighth of the cache's memory guides the searches in the blocks
    // above the leaves (one block in 45 or so).
    st.guides_max = half / 8 / (sizeof(Guide) + 16);
    // The lists of a run's pending entries, when they take a sixteenth of
    // the cache at most.
    std::size_t walks = std::size_t(kWindowBlocks) * kLeafMost * sizeof(int32_t);
    if (walks * 16 > half) walks = 0;
    std::size_t aids = st.behind_max * kBlockSize + st.guides_max * (sizeof(Guide) + 16) + walks;
    st.max_slots = std::max<std::size_t>(8, (half - std::min(half, aids)) / sizeof(Slot));
    try {
        st.free_guides.reserve(st.guides_max);
        st.behind.resize(st.behind_max * kBlockSize);
        st.behind_off.reserve(st.behind_max);
        st.walks.resize(walks / sizeof(int32_t));
    } catch (const std::bad_alloc&) {
        // Without the aids: slower, the same file.
        st.behind_max = st.guides_max = 0;
        st.walks.clear();
    }
    std::size_t cache = st.max_slots * sizeof(Slot) + aids;
    st.pending_room = h.resident_limit > cache ? h.resident_limit - cache : 0;
    h.status = h.out.open(name);
    h.dups = allow_duplicates;
    h.levels = 1;
    h.free_head = -1;
    std::memset(h.root, 0, kBlockSize);
    put_i32(h.root, 0, 0);
    put_i16(h.root, 4, 0);
    put_i32(h.root, 6, -1);
    h.level = 0;
    for (auto& p : h.pos) p = {0, -1};
    h.file_end = kHeaderSize;
    try {
        for (int i = 0; i < 8; ++i) take(h).ref = false;
    } catch (const std::bad_alloc&) {
        fail(h, kErrNoMemory);
    }
    write_header(h);
    return 1;
}

int index_add(IndexEntry& e, IndexHandle& h) {
    if (h.status != 0) return 0;
    e.key[kKeyMax] = '\0';
    IndexStore& st = *h.store;
    bool match = false, equal = false;
    int leaf = h.levels - 1;
    int32_t off = 0;
    // Down the levels above the leaves.
    for (int level = 0; level < leaf; ++level) {
        uint8_t* b = fetch(h, level, off);
        h.pos[level].entry = guided_position(h, b, e.key, equal, off);
        match = match || equal;
    }
    if (match && !h.dups) return 0;
    int size = entry_size(e);
    if (leaf > 0 && h.dups) {
        // A leaf not in memory takes the entry later, when it still has
        // room for it: its place there is found then, by the same rule.
        BlockInfo& bi = st.info[block_number(off)];
        if (bi.slot < 0 && bi.used + size <= kEntryArea) {
            std::size_t need = std::size_t(kPendingHead + size - 9);
            auto fits = [&] {
                return st.pending.size() + need + st.info.capacity() * sizeof(BlockInfo) <= st.pending_room;
            };
            if (!fits()) apply_all(h);
            if (fits()) {
                try {
                    if (st.pending.capacity() == 0) st.pending.reserve(st.pending_room);
                    std::size_t at = st.pending.size();
                    st.pending.resize(at + need);
                    uint8_t* q = st.pending.data() + at;
                    BlockInfo& b2 = st.info[block_number(off)];
                    put_i32(q, 0, b2.last);
                    put_i32(q, 4, e.record);
                    q[8] = uint8_t(size - 9);
                    std::memcpy(q + kPendingHead, e.key, std::size_t(size - 9));
                    b2.last = int32_t(at);
                    b2.used += size;
                    return 1;
                } catch (const std::bad_alloc&) {
                    fail(h, kErrNoMemory);
                    return 0;
                }
            }
        }
    }
    uint8_t* b = fetch(h, leaf, off);
    EntryTable& t = table_of(h, b);
    if (t.count < 0) build_table(b, t);
    int i = lower_bound(b, t, e.key, equal);
    if (equal && !h.dups) return 0;
    e.child = -1;
    if (used_bytes(b) + size <= kEntryArea) {
        // Room in the leaf: the entry goes in, and its table is kept.
        if (equal) ++i;
        int at = i < t.count ? t.at[i] : used_bytes(b);
        put_entry(b, at, e);
        for (int k = t.count; k > i; --k) t.at[k] = uint16_t(t.at[k - 1] + size);
        t.at[i] = uint16_t(at);
        ++t.count;
        if (b != h.root) slot_of(b)->dirty = true;
        return 1;
    }
    h.pos[leaf].entry = equal ? t.at[i] : i > 0 ? t.at[i - 1] : -1;
    h.level = leaf;
    insert(h, leaf, e);
    return 1;
}

int index_close(IndexHandle& h) {
    if (h.store) {
        apply_all(h);
        write_behind(h);
        // The changed blocks in memory, by offset.
        std::vector<Slot*> dirty;
        try {
            for (Slot* s : h.store->slots)
                if (s->off >= 0 && s->dirty) dirty.push_back(s);
        } catch (const std::bad_alloc&) {
            dirty.clear();
            for (Slot* s : h.store->slots)
                if (s->off >= 0 && s->dirty) write_at(h, s->off, s->block, kBlockSize);
        }
        std::sort(dirty.begin(), dirty.end(), [](const Slot* a, const Slot* b) { return a->off < b->off; });
        write_runs(
            h, dirty.size(), [&](std::size_t k) { return dirty[k]->off; },
            [&](std::size_t k) { return dirty[k]->block; });
        h.store.reset();
    }
    write_header(h);
    if (h.status != 0) {
        h.out.discard();
        return 0;
    }
    return h.out.commit() == dos::kOk ? 1 : 0;
}

bool index_find(const char* name, const char* key, int32_t& record) {
    int16_t fd;
    if (dos::openfil(name, dos::kRead, fd) != dos::kOk) return false;
    // A file's entries may run up to the end of the block and their keys
    // beyond it: the block is read with zeros after it, so every entry and
    // key ends inside the buffer.
    uint8_t b[kBlockSize + 10 + 100];
    int32_t off = 0;
    bool found = false;
    for (int level = 0; level < kMaxLevels && off != -1; ++level) {
        int32_t pos;
        uint32_t got = 0;
        std::memset(b, 0, sizeof b);
        dos::seekfil(fd, dos::kFromStart, off, pos);
        dos::readfil(fd, kBlockSize, b, got);
        int used = std::min(used_bytes(b), kEntryArea), at = 0, prev = -1;
        while (at < used) {
            int c = key_compare(key, reinterpret_cast<const char*>(entries(b) + at + 8));
            if (c == 0) {
                record = get_i32(entries(b) + at, 4);
                found = true;
                break;
            }
            if (c < 0) break;
            prev = at;
            at += entry_size(entries(b) + at);
        }
        if (found) break;
        off = prev < 0 ? left_child(b) : get_i32(entries(b) + prev, 0);
    }
    dos::closefil(fd);
    return found;
}

}  // namespace tarn::edit
