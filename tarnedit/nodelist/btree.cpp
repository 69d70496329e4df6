#include "nodelist/btree.h"

#include <cctype>
#include <cstring>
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

struct Buffer {
    bool used = false, dirty = false;
    IndexHandle* owner = nullptr;
    uint8_t block[kBlockSize] = {};
};

Buffer g_cache[8];
int g_last = 7;  // the buffer most recently taken
bool g_cache_ready = false;

int32_t self_pos(const uint8_t* b) { return get_i32(b, 0); }
int used_bytes(const uint8_t* b) { return get_i16(b, 4); }
int32_t left_child(const uint8_t* b) { return get_i32(b, 6); }
uint8_t* entries(uint8_t* b) { return b + 10; }
int entry_size(const uint8_t* e) { return 9 + int(strnlen(reinterpret_cast<const char*>(e + 8), kKeyMax + 1)); }
int entry_size(const IndexEntry& e) { return 9 + int(strnlen(e.key, kKeyMax)); }

void fail(IndexHandle& h, int16_t status) {
    if (h.status == 0) h.status = status;
}

// Bytes at a file offset: within the resident part into the image, beyond
// it into the temporary file.
void write_at(IndexHandle& h, int32_t off, const uint8_t* data, uint32_t n) {
    if (off < 0 || h.status != 0) return;
    std::size_t end = std::size_t(off) + n;
    if (end <= h.resident_limit) {
        try {
            if (h.image.size() < end) h.image.resize(end, 0);
        } catch (const std::bad_alloc&) {
            fail(h, kErrNoMemory);
            return;
        }
        std::memcpy(h.image.data() + off, data, n);
        return;
    }
    int32_t pos;
    int16_t st = dos::seekfil(h.out.handle(), dos::kFromStart, off, pos);
    if (st == dos::kOk) st = dos::writeall(h.out.handle(), n, data);
    if (st != dos::kOk) fail(h, st);
}

void read_at(IndexHandle& h, int32_t off, uint8_t* data) {
    std::memset(data, 0, kBlockSize);
    if (off < 0) return;
    if (std::size_t(off) + kBlockSize <= h.resident_limit) {
        if (std::size_t(off) >= h.image.size()) return;
        std::size_t n = std::min<std::size_t>(kBlockSize, h.image.size() - std::size_t(off));
        std::memcpy(data, h.image.data() + off, n);
        return;
    }
    int32_t pos;
    uint32_t got = 0;
    if (dos::seekfil(h.out.handle(), dos::kFromStart, off, pos) == dos::kOk) dos::readfil(h.out.handle(), kBlockSize, data, got);
}

// The next buffer round-robin, written first when dirty. A split never gets
// the buffer that still holds the block it splits.
Buffer& take(IndexHandle& h, const uint8_t* keep = nullptr) {
    for (;;) {
        g_last = (g_last + 1) % 8;
        Buffer& b = g_cache[g_last];
        if (keep && b.block == keep) continue;
        if (b.used && b.dirty) write_at(*b.owner, self_pos(b.block), b.block, kBlockSize);
        b.used = true;
        b.dirty = false;
        b.owner = &h;
        return b;
    }
}

// The block at a level: the root, or a cached block.
uint8_t* fetch(IndexHandle& h, int level, int32_t off) {
    h.pos[level].block = off;
    if (level == 0) return h.root;
    for (Buffer& b : g_cache)
        if (b.used && b.owner == &h && self_pos(b.block) == off) return b.block;
    Buffer& b = take(h);
    read_at(h, off, b.block);
    return b.block;
}

void mark_dirty(IndexHandle& h, uint8_t* block) {
    if (block == h.root) return;
    for (Buffer& b : g_cache)
        if (b.block == block) b.dirty = true;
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
    return off;
}

void write_header(IndexHandle& h) {
    uint8_t head[kHeaderSize];
    std::memcpy(head, h.root, kBlockSize);
    put_i32(head, 1024, h.free_head);
    put_i16(head, 1028, h.levels);
    write_at(h, 0, head, kHeaderSize);
}

// Searches for key from the root down to a leaf; true when an equal entry
// was met on the way.
bool search(IndexHandle& h, const char* key) {
    bool match = false;
    int32_t off = 0;
    for (int level = 0; level < kMaxLevels; ++level) {
        uint8_t* b = fetch(h, level, off);
        int used = std::min(used_bytes(b), kEntryArea);
        int at = 0, prev = -1;
        bool equal = false;
        while (at < used) {
            int c = key_compare(key, reinterpret_cast<const char*>(entries(b) + at + 8));
            if (c <= 0) {
                equal = c == 0;
                break;
            }
            prev = at;
            at += entry_size(entries(b) + at);
        }
        h.pos[level].entry = equal ? at : prev;
        if (equal) match = true;
        h.level = level;
        int32_t next = h.pos[level].entry < 0 ? left_child(b)
                                              : get_i32(entries(b) + h.pos[level].entry, 0);
        if (next == -1) break;
        off = next;
    }
    return match;
}

void put_entry(uint8_t* b, int at, const IndexEntry& e) {
    int size = entry_size(e), used = used_bytes(b);
    std::memmove(entries(b) + at + size, entries(b) + at, std::size_t(used - at));
    put_i32(entries(b) + at, 0, e.child);
    put_i32(entries(b) + at, 4, e.record);
    std::memset(entries(b) + at + 8, 0, std::size_t(size - 8));
    std::memcpy(entries(b) + at + 8, e.key, std::size_t(size - 9));
    put_i16(b, 4, int16_t(used + size));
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
    Buffer& sb = take(h, b);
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
    write_at(h, self_pos(s), s, kBlockSize);
    mark_dirty(h, b);
    return m;
}

// Inserts e at a level; true when a block was split on the way.
bool insert(IndexHandle& h, int level, IndexEntry e) {
    for (;;) {
        uint8_t* b = fetch(h, level, h.pos[level].block);
        int cur = h.pos[level].entry;
        int at = cur < 0 ? 0 : cur + entry_size(entries(b) + cur);
        h.pos[level].entry = at;
        mark_dirty(h, b);
        if (used_bytes(b) + entry_size(e) <= kEntryArea) {
            put_entry(b, at, e);
            return level != h.level;
        }
        IndexEntry m = split(h, b, e, at);
        if (level == 0) {
            // A new root holding only m; the old root moves to a block of its own.
            uint8_t r[kBlockSize];
            std::memcpy(r, h.root, kBlockSize);
            put_i32(r, 0, allocate(h));
            write_at(h, self_pos(r), r, kBlockSize);
            std::memset(h.root, 0, kBlockSize);
            put_i32(h.root, 6, self_pos(r));
            put_i16(h.root, 4, 0);
            put_entry(h.root, 0, m);
            for (int l = kMaxLevels - 1; l > 0; --l) h.pos[l] = h.pos[l - 1];
            h.pos[0] = {0, 0};
            h.pos[1].block = self_pos(r);
            ++h.levels;
            return true;
        }
        --level;
        e = m;
    }
}

}  // namespace

int key_compare(const char* a, const char* b) {
    auto fold = [](char c) { return text::lower(int(uint8_t(c))); };
    for (;; ++a, ++b) {
        int x = fold(*a), y = fold(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int index_create(const char* name, IndexHandle& h, bool allow_duplicates) {
    if (!g_cache_ready) {
        for (Buffer& b : g_cache) b = Buffer{};
        g_cache_ready = true;
    }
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
    h.image.clear();
    write_header(h);
    return 1;
}

int index_add(IndexEntry& e, IndexHandle& h) {
    e.key[kKeyMax] = '\0';
    bool match = search(h, e.key);
    if (match && !h.dups) return 0;
    e.child = -1;
    // After a split the positions are made valid again.
    if (insert(h, h.level, e)) search(h, e.key);
    return 1;
}

int index_close(IndexHandle& h) {
    write_header(h);
    for (Buffer& b : g_cache) {
        if (b.used && b.owner == &h) {
            if (b.dirty) write_at(h, self_pos(b.block), b.block, kBlockSize);
            b = Buffer{};
        }
    }
    // The resident part last: the blocks beyond it are in the file already.
    if (h.status == 0) {
        int32_t pos;
        h.status = dos::seekfil(h.out.handle(), dos::kFromStart, 0, pos);
    }
    if (h.status == 0) h.status = h.out.write(h.image.data(), h.image.size());
    h.image.clear();
    h.image.shrink_to_fit();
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
