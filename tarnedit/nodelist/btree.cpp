#include "nodelist/btree.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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

// A block held in memory.
struct Slot {
    int32_t off = -1;  // the block's file offset, -1 for a free slot
    int32_t index = 0;
    bool dirty = false, ref = false;
    EntryTable table;
    uint8_t block[kBlockSize] = {};
};

// What the store knows of each block of the file, by block number.
struct BlockInfo {
    int32_t used = 0;               // used bytes of a block not in memory, pending entries included
    int32_t last = -1;              // its last pending entry: an offset in IndexStore::pending
    int32_t slot = -1;              // its slot, or -1
};

struct IndexStore {
    std::vector<std::unique_ptr<Slot>> slots;
    std::size_t max_slots = 8, hand = 0;
    std::vector<BlockInfo> info;
    // Entries bound for leaves not in memory, each: the offset of the one
    // before it for the same leaf (int32, -1 for the first), record (int32),
    // key length (byte), key.
    std::vector<uint8_t> pending;
    std::size_t pending_room = 0;  // for the pending entries and info together
    std::vector<uint8_t> window;   // a run of blocks being brought up to date
    EntryTable root_table;
};

void IndexStoreFree::operator()(IndexStore* s) const { delete s; }

namespace {

constexpr int kWindowBlocks = 128;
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

void fail(IndexHandle& h, int16_t status) {
    if (h.status == 0) h.status = status;
}

std::size_t block_number(int32_t off) { return std::size_t(off - kHeaderSize) / kBlockSize; }

void write_at(IndexHandle& h, int32_t off, const uint8_t* data, uint32_t n) {
    if (off < 0 || h.status != 0) return;
    int32_t pos;
    int16_t st = dos::seekfil(h.out.handle(), dos::kFromStart, off, pos);
    if (st == dos::kOk) st = dos::writeall(h.out.handle(), n, data);
    if (st != dos::kOk) fail(h, st);
}

// Reads n bytes at off; what lies past the end of the file reads as zeros.
void read_at(IndexHandle& h, int32_t off, uint8_t* data, uint32_t n = kBlockSize) {
    std::memset(data, 0, n);
    if (off < 0 || h.status != 0) return;
    int32_t pos;
    uint32_t got = 0;
    if (dos::seekfil(h.out.handle(), dos::kFromStart, off, pos) == dos::kOk) dos::readfil(h.out.handle(), n, data, got);
}

void build_table(const uint8_t* b, EntryTable& t) {
    int used = std::min(used_bytes(b), kEntryArea), n = 0;
    for (int at = 0; at < used; at += entry_size(entries(b) + at)) t.at[n++] = uint16_t(at);
    t.count = int16_t(n);
}

// compare, for strings whose first `from` bytes are known to be equal
// (letters folded); same tells how many are.
inline int compare_from(const char* a, const char* b, int from, int& same) {
    for (int i = from;; ++i) {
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

// The index in the table of the first entry not below key. Every entry
// between two others shares with key at least the shorter of their common
// beginnings with it: each comparison starts there.
int lower_bound(const uint8_t* b, const EntryTable& t, const char* key, bool& equal) {
    int lo = 0, hi = t.count, same_lo = 0, same_hi = 0;
    equal = false;
    while (lo < hi) {
        int mid = (lo + hi) / 2, same;
        int c = compare_from(key, reinterpret_cast<const char*>(entries(b) + t.at[mid] + 8),
                             std::min(same_lo, same_hi), same);
        if (c <= 0) {
            hi = mid;
            same_hi = same;
            equal = c == 0;
        } else {
            lo = mid + 1;
            same_lo = same;
        }
    }
    if (lo == t.count) equal = false;
    return lo;
}

// The position a key is put after in a block: the first equal entry, else
// the last entry before it (-1: before the first entry). The entries of a
// block are in key order: a binary search over its entry table finds it.
int position(const uint8_t* b, EntryTable& t, const char* key, bool& equal) {
    if (t.count < 0) build_table(b, t);
    int lo = lower_bound(b, t, key, equal);
    if (equal) return t.at[lo];
    return lo > 0 ? t.at[lo - 1] : -1;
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
void apply_pending(IndexStore& st, BlockInfo& bi, uint8_t* b) {
    // A leaf has room for fewer pending entries than this.
    int32_t order[kEntryArea / 9 + 1];
    int n = 0;
    for (int32_t p = bi.last; p != -1; p = get_i32(st.pending.data() + p, 0)) order[n++] = p;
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
    bi.last = -1;
}

// Brings every leaf with pending entries up to date, in one pass over the
// file by runs of blocks.
void apply_all(IndexHandle& h) {
    IndexStore& st = *h.store;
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
        for (std::size_t k = first; k < end; ++k) {
            if (st.info[k].last == -1) continue;
            apply_pending(st, st.info[k], st.window.data() + (k - first) * kBlockSize);
            last = k;
        }
        write_at(h, off, st.window.data(), uint32_t((last + 1 - first) * kBlockSize));
        first = end;
    }
    st.pending.clear();
}

// A slot for a block: a new one while there is room, else the next one the
// clock hand finds not used lately, written first when dirty. A split never
// gets the slot that holds the block it splits.
Slot& take(IndexHandle& h, const uint8_t* keep = nullptr) {
    IndexStore& st = *h.store;
    if (st.slots.size() < st.max_slots) {
        try {
            st.slots.push_back(std::make_unique<Slot>());
            Slot& s = *st.slots.back();
            s.index = int32_t(st.slots.size() - 1);
            s.ref = true;
            return s;
        } catch (const std::bad_alloc&) {
            fail(h, kErrNoMemory);
            st.max_slots = st.slots.size();
        }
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
            if (s.dirty) write_at(h, s.off, s.block, kBlockSize);
            BlockInfo& bi = st.info[block_number(s.off)];
            bi.slot = -1;
            bi.used = used_bytes(s.block);
        }
        s.off = -1;
        s.dirty = false;
        s.ref = true;
        s.table.count = -1;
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
        s.ref = true;
        return s.block;
    }
    Slot& s = take(h);
    read_at(h, off, s.block);
    s.off = off;
    BlockInfo& b2 = st.info[block_number(off)];
    b2.slot = s.index;
    if (b2.last != -1) {
        apply_pending(st, b2, s.block);
        s.dirty = true;
    }
    return s.block;
}

// Called for every change of a block: its entry table is made again when
// it is next searched.
void mark_dirty(IndexHandle& h, uint8_t* block) {
    if (block == h.root) {
        h.store->root_table.count = -1;
        return;
    }
    Slot* s = slot_of(block);
    s->dirty = true;
    s->table.count = -1;
}

EntryTable& table_of(IndexHandle& h, uint8_t* block) {
    return block == h.root ? h.store->root_table : slot_of(block)->table;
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
IndexEntry split(IndexHandle& h, uint8_t* b, IndexEntry n, int p) {
    int used = used_bytes(b);
    int half = 0;
    for (int at = 0; at < used; at += entry_size(entries(b) + at))
        if (at < used / 2 + 4) half = at;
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
    Slot& sb = take(h, b);
    uint8_t* s = sb.block;
    std::memset(s, 0, kBlockSize);
    std::memcpy(entries(s), entries(b) + half, std::size_t(used - half));
    put_i32(s, 0, allocate(h));
    put_i16(s, 4, int16_t(used - half));
    put_i32(s, 6, m.child);
    put_i16(b, 4, int16_t(half));
    m.child = self_pos(s);
    if (p < half) put_entry(b, p, n);
    if (p > half) put_entry(s, p - msize - half, n);
    sb.off = self_pos(s);
    sb.dirty = true;
    if (h.status == 0) h.store->info[block_number(sb.off)].slot = sb.index;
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
        IndexEntry m = split(h, b, e, at);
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
    st.max_slots = std::max<std::size_t>(8, half / sizeof(Slot));
    std::size_t cache = st.max_slots * sizeof(Slot);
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
        int cur = position(b, table_of(h, b), e.key, equal);
        h.pos[level].entry = cur;
        match = match || equal;
        off = cur < 0 ? left_child(b) : get_i32(entries(b) + cur, 0);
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
        for (auto& s : h.store->slots)
            if (s->off >= 0 && s->dirty) write_at(h, s->off, s->block, kBlockSize);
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
