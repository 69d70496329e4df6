#include "codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "huffman.h"

namespace crunch {

namespace {

struct Params {
    int method, nsym, longest, dict, dictbits, np;
};

Params params(int method, int dictbits) {
    if (method == 0) return {0, 314, 60, 4096, 12, 64};
    return {method, 286, 256, 1 << dictbits, dictbits, (1 << dictbits) / 64};
}

const std::vector<int>& fixed_table(const Params& p) {
    if (p.method == 0) return kTableA;
    return p.dictbits == 12 ? kTableB : kTableC;
}

// --- Match finder ----------------------------------------------------------------
//
// For the string at a position it finds the longest earlier string of the
// window (the D - 1 positions before it) sharing a prefix with it, up to a
// limit that never passes the data read, and among equally long ones the
// most recent. The strings form binary search trees ordered by their bytes,
// one per hash of the first three bytes, each kept with the newest string at
// its root: every node is newer than the nodes below it, so the search path
// meets the newest string of every length it finds, and a string older than
// the window takes all of its subtree (older still) with it. Matches shorter
// than three bytes are not looked for: the coder never uses them.
class MatchFinder {
public:
    MatchFinder(int dict, const uint8_t*& data, uint32_t& base)
        : dict_(uint32_t(dict)), data_(data), base_(base), son_(2 * std::size_t(dict), 0),
          head_(std::size_t(1) << kHashBits, 0) {}

    // Inserts the string at pos; returns the match length (0 below 3) and
    // its source in from.
    int insert(uint32_t pos, int limit, uint32_t& from) {
        if (limit < 3) return 0;
        const uint8_t* cur_data = data_ + (pos - base_);
        uint32_t three = uint32_t(cur_data[0]) << 16 | uint32_t(cur_data[1]) << 8 | cur_data[2];
        uint32_t h = (three * 2654435761u) >> (32 - kHashBits);
        uint32_t cur = head_[h];  // position + 1, 0 for none
        head_[h] = pos + 1;
        uint32_t* pleft = &son_[2 * (pos & mask_)];
        uint32_t* pright = pleft + 1;
        int len_left = 0, len_right = 0, best = 0;
        for (;;) {
            if (cur == 0 || pos - (cur - 1) > dict_ - 1) {
                *pleft = *pright = 0;
                break;
            }
            uint32_t c = cur - 1;
            const uint8_t* cand = data_ + (c - base_);
            int len = common_prefix(cand, cur_data, std::min(len_left, len_right), limit);
            uint32_t* node = &son_[2 * (c & mask_)];
            if (len > best) {
                best = len;
                from = c;
            }
            if (len == limit) {
                // Equal as far as can be compared: the newer string takes
                // the older one's place.
                *pleft = node[0];
                *pright = node[1];
                break;
            }
            if (cand[len] < cur_data[len]) {
                *pleft = cur;
                pleft = node + 1;
                cur = node[1];
                len_left = len;
            } else {
                *pright = cur;
                pright = node;
                cur = node[0];
                len_right = len;
            }
        }
        return best >= 3 ? best : 0;
    }

private:
    // The length of the common prefix of a and b from len on, at most limit;
    // eight bytes at a time.
    static int common_prefix(const uint8_t* a, const uint8_t* b, int len, int limit) {
        static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest");
        while (len + 8 <= limit) {
            uint64_t x, y;
            std::memcpy(&x, a + len, 8);
            std::memcpy(&y, b + len, 8);
            if (uint64_t d = x ^ y) return len + (__builtin_ctzll(d) >> 3);
            len += 8;
        }
        while (len < limit && a[len] == b[len]) ++len;
        return len;
    }

    static constexpr int kHashBits = 18;
    uint32_t dict_;
    uint32_t mask_ = dict_ - 1;
    const uint8_t*& data_;
    uint32_t& base_;
    std::vector<uint32_t> son_;
    std::vector<uint32_t> head_;
};

// --- Method 3: blocks of tokens -----------------------------------------------------

class BlockEncoder {
public:
    BlockEncoder(const Params& p, BitWriter& w)
        : p_(p), w_(w), buf_(65000), c_freq_(286, 0), p_freq_(std::size_t(p.np), 0) {
        reset();
    }

    void take(int c, int dist) {
        ++c_freq_[std::size_t(std::min(c, 285))];
        buf_[next_++] = uint8_t(c & 0xFF);
        if (c > 255) {
            ++p_freq_[std::size_t(dist >> 6)];
            buf_[next_++] = uint8_t(dist);
            buf_[next_++] = uint8_t(dist >> 8);
            buf_[flag_] |= uint8_t(mask_);
        }
        ++tokens_;
        mask_ >>= 1;
        if (mask_ == 0) {
            mask_ = 0x80;
            flag_ = next_++;
            buf_[flag_] = 0;
            if (flag_ >= 64974) {
                send();
                reset();
            }
        }
    }

    void finish() {
        send();
        w_.put(7, 0);
    }

private:
    void reset() {
        flag_ = 0;
        buf_[0] = 0;
        next_ = 1;
        mask_ = 0x80;
        tokens_ = 0;
    }

    void send() {
        // The symbol code.
        int only = 0;
        std::vector<uint8_t> sym_len = huffman_lengths(c_freq_, 16, only);
        w_.put(16, uint32_t(tokens_));
        if (sym_len.empty()) {
            for (int i = 0; i < 3; ++i) w_.put(5, 16);
            w_.put(9, uint32_t(only));
            sym_len.assign(286, 0);
        } else {
            for (uint8_t l : sym_len) {
                if (l == 0)
                    w_.put(1, 0);
                else
                    w_.put(5, uint32_t(l + 15));
            }
        }
        // The distance code: the fixed one unless Huffman codes cost less,
        // their description included.
        std::vector<uint8_t> fixed = fixed_lengths(fixed_table(p_), p_.np);
        int donly = 0;
        std::vector<uint8_t> huff = huffman_lengths(p_freq_, 15, donly);
        uint64_t fixed_cost = 0, huff_cost = 0;
        for (int k = 0; k < p_.np; ++k) {
            fixed_cost += uint64_t(p_freq_[std::size_t(k)]) * fixed[std::size_t(k)];
            if (!huff.empty()) huff_cost += uint64_t(p_freq_[std::size_t(k)]) * huff[std::size_t(k)];
        }
        huff_cost += huff.empty() ? uint64_t(12 + p_.dictbits - 6) : uint64_t(4 * p_.np);
        std::vector<uint8_t> dist_len;
        if (fixed_cost <= huff_cost) {
            w_.put(1, 0);
            dist_len = fixed;
        } else {
            w_.put(1, 1);
            if (huff.empty()) {
                for (int i = 0; i < 3; ++i) w_.put(4, 1);
                w_.put(p_.dictbits - 6, uint32_t(donly));
                dist_len.assign(std::size_t(p_.np), 0);
            } else {
                for (uint8_t l : huff) w_.put(4, l);
                dist_len = huff;
            }
        }
        std::vector<uint16_t> sym_code = canonical_codes(sym_len);
        std::vector<uint16_t> dist_code = canonical_codes(dist_len);

        std::size_t at = 0;
        int flags = 0, bit = 0;
        for (int t = 0; t < tokens_; ++t) {
            if (bit == 0) {
                flags = buf_[at++];
                bit = 0x80;
            }
            if (flags & bit) {
                int s = 256 + buf_[at];
                int dist = buf_[at + 1] | buf_[at + 2] << 8;
                at += 3;
                int coded = std::min(s, 285);
                w_.put_code(sym_len[std::size_t(coded)], sym_code[std::size_t(coded)]);
                if (s >= 285) w_.put(8, uint32_t(s - 285));
                int k = dist >> 6;
                w_.put_code(dist_len[std::size_t(k)], dist_code[std::size_t(k)]);
                w_.put(6, uint32_t(dist & 63));
            } else {
                int s = buf_[at++];
                w_.put_code(sym_len[std::size_t(s)], sym_code[std::size_t(s)]);
            }
            bit >>= 1;
        }
        std::fill(c_freq_.begin(), c_freq_.end(), 0);
        std::fill(p_freq_.begin(), p_freq_.end(), 0);
    }

    Params p_;
    BitWriter& w_;
    std::vector<uint8_t> buf_;
    std::vector<uint32_t> c_freq_, p_freq_;
    std::size_t flag_ = 0, next_ = 1;
    int mask_ = 0x80;
    int tokens_ = 0;
};

class BlockDecoder {
public:
    explicit BlockDecoder(const Params& p) : p_(p) {}
    bool bad = false;

    int symbol(BitReader& r) {
        if (left_ == 0 && !read_block(r)) return -1;
        if (left_ > 0) --left_;
        int s = sym_.decode(r);
        if (s == 285) s += int(r.get(8));
        return s;
    }
    int distance(BitReader& r) {
        int high = dist_.decode(r);
        return (high << 6) + int(r.get(6));
    }

private:
    bool read_block(BitReader& r) {
        left_ = long(r.get(16));
        std::vector<uint8_t> len(286, 0);
        for (int i = 0; i < 3; ++i) len[std::size_t(i)] = uint8_t(r.bit() ? r.get(4) + 1 : 0);
        if (len[0] == 1 && len[1] == 1 && len[2] == 1) {
            sym_.single(int(r.get(9)));
        } else {
            for (int i = 3; i < 286; ++i) len[std::size_t(i)] = uint8_t(r.bit() ? r.get(4) + 1 : 0);
            if (!sym_.build(len)) return fail();
        }
        if (r.bit()) {
            std::vector<uint8_t> dl(std::size_t(p_.np), 0);
            for (int i = 0; i < 3; ++i) dl[std::size_t(i)] = uint8_t(r.get(4));
            if (dl[0] == 1 && dl[1] == 1 && dl[2] == 1) {
                dist_.single(int(r.get(p_.dictbits - 6)));
            } else {
                for (int i = 3; i < p_.np; ++i) dl[std::size_t(i)] = uint8_t(r.get(4));
                if (!dist_.build(dl)) return fail();
            }
        } else {
            dist_.build(fixed_lengths(fixed_table(p_), p_.np));
        }
        return true;
    }
    bool fail() {
        bad = true;
        return false;
    }

    Params p_;
    long left_ = 0;
    DecodeTable sym_, dist_;
};

}  // namespace

Result compress(Source& src, uint32_t size, Sink& dst, int method, int dictbits) {
    if (size >= (1u << 30)) return Result::TooLarge;
    if (method < 0 || method > 3) method = 0;
    Params p = params(method, method == 0 ? 12 : dictbits);
    uint8_t head[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                       uint8_t((size >> 24) | uint32_t(method) << 6)};
    dst.write(head, 4);
    BitWriter w(dst);
    if (method >= 1) w.put(1, p.dictbits == 13 ? 1 : 0);

    AdaptiveModel model;
    std::unique_ptr<BlockEncoder> blocks;
    std::vector<uint8_t> fixed_len;
    std::vector<uint16_t> fixed_code;
    if (method == 3) {
        blocks = std::make_unique<BlockEncoder>(p, w);
    } else {
        model.start(p.nsym, p.longest, method == 2, p.dict);
        if (method != 2) {
            fixed_len = fixed_lengths(fixed_table(p), p.np);
            fixed_code = canonical_codes(fixed_len);
        }
    }
    long count = -1;
    auto token = [&](int c, int dist) {
        if (blocks) {
            blocks->take(c, dist);
            return;
        }
        model.encode_symbol(w, c);
        if (c < 256) return;
        if (method == 2) {
            model.encode_distance(w, dist, count);
        } else {
            int k = dist >> 6;
            w.put_code(fixed_len[std::size_t(k)], fixed_code[std::size_t(k)]);
            w.put(6, uint32_t(dist & 63));
        }
    };

    // The window: the D bytes before pos and at least M after it (or the
    // end of the data), in a buffer that slides down when full.
    const std::size_t cap = std::size_t(std::max(4 * p.dict, 1 << 16)) + std::size_t(p.longest);
    std::vector<uint8_t> buffer(cap);
    const uint8_t* data = buffer.data();
    uint32_t base = 0, end = 0;
    uint32_t pos = 0;
    bool eof = size == 0;
    auto fill = [&]() {
        if (eof || end - pos >= uint32_t(p.longest)) return;
        if (end - base == cap) {
            uint32_t keep_from = pos > uint32_t(p.dict) ? pos - uint32_t(p.dict) : 0;
            std::size_t drop = keep_from - base;
            std::memmove(buffer.data(), buffer.data() + drop, end - keep_from);
            base = keep_from;
        }
        while (!eof && end - base < cap) {
            std::size_t want = std::min<std::size_t>(cap - (end - base), size - end);
            std::size_t got = want ? src.read(buffer.data() + (end - base), want) : 0;
            end += uint32_t(got);
            if (got == 0 || end >= size) eof = true;
            if (end - pos >= uint32_t(p.longest)) break;
        }
    };
    MatchFinder finder(p.dict, data, base);
    uint32_t from = 0;
    fill();
    int len = finder.insert(pos, int(std::min<uint32_t>(uint32_t(p.longest), end - pos)), from);
    auto advance = [&]() {
        ++count;
        ++pos;
        fill();
        uint32_t rem = end - pos;
        len = rem ? finder.insert(pos, int(std::min<uint32_t>(uint32_t(p.longest), rem)), from) : 0;
    };
    while (end > pos) {
        int last_len = len;
        uint32_t last_pos = from;
        advance();
        if (last_len < 3 || len > last_len) {
            token(buffer[pos - 1 - base], 0);
        } else {
            token(last_len + 253, int(pos - last_pos - 2));
            for (int k = 1; k < last_len; ++k) advance();
        }
    }
    if (blocks)
        blocks->finish();
    else
        w.put(7, 0);
    w.flush_bytes();
    return Result::Ok;
}

Result expand(Source& src, Sink& dst) {
    uint8_t head[4] = {};
    std::size_t got = 0;
    while (got < 4) {
        std::size_t n = src.read(head + got, 4 - got);
        if (n == 0) break;
        got += n;
    }
    uint32_t word = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                    uint32_t(head[3]) << 24;
    int method = int(word >> 30);
    uint32_t size = word & 0x3FFFFFFF;
    BitReader r(src);
    int dictbits = method >= 1 ? 12 + r.bit() : 12;
    Params p = params(method, dictbits);

    AdaptiveModel model;
    BlockDecoder blocks(p);
    DecodeTable fixed;
    if (method == 3) {
        // Tables come with each block.
    } else {
        model.start(p.nsym, p.longest, method == 2, p.dict);
        if (method != 2) fixed.build(fixed_lengths(fixed_table(p), p.np));
    }

    const std::size_t ring_size = 2 * std::size_t(p.dict);
    std::vector<uint8_t> ring(ring_size, 0);
    std::fill(ring.end() - p.longest, ring.end(), uint8_t(' '));
    std::size_t i = 0;
    long count = 0;
    auto put = [&](uint8_t b) {
        ring[i++] = b;
        if (i == ring_size) {
            dst.write(ring.data(), ring_size);
            i = 0;
        }
        ++count;
    };
    while (count < long(size)) {
        int c = method == 3 ? blocks.symbol(r) : model.decode_symbol(r);
        if (c < 0 || blocks.bad) {
            dst.write(ring.data(), i);
            return Result::BadLengths;
        }
        if (c < 256) {
            put(uint8_t(c));
            continue;
        }
        int dist = method == 3 ? blocks.distance(r)
                   : method == 2 ? model.decode_distance(r, count)
                                 : (fixed.decode(r) << 6) + int(r.get(6));
        std::size_t i0 = i;
        std::size_t from = (i0 + ring_size - std::size_t(dist) % ring_size - 1) % ring_size;
        for (int j = 0; j < c - 253 && count < long(size); ++j) put(ring[(from + std::size_t(j)) % ring_size]);
    }
    dst.write(ring.data(), i);
    return Result::Ok;
}

}  // namespace crunch
