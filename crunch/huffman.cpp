#include "huffman.h"

#include <algorithm>
#include <climits>

namespace crunch {

// --- Adaptive model ------------------------------------------------------------
//
// Nodes are ranked from the root (0, and 628 for the distance tree) down;
// weights never increase with the index, brothers are adjacent, and a run of
// equal weights is a block whose leader is its lowest index. Incrementing a
// node swaps it with its block's leader, so every update is a walk to the
// root.

int AdaptiveModel::new_block(int leader) {
    int id = stock_[std::size_t(avail_++)];
    edge_[std::size_t(id)] = leader;
    return id;
}

void AdaptiveModel::start(int nsym, int longest, bool distances, int dict) {
    n_ = nsym;
    dict_ = dict;
    escape_ = nsym < longest + 254 ? nsym - 1 : -1;
    freq_.fill(0);
    child_.fill(0);
    parent_.fill(0);
    block_.fill(0);
    edge_.fill(0);
    leaf_of_.fill(0);
    // A stock of 628 identifiers can run out once the distance tree
    // has grown (up to 882 nodes, each may start a block): a larger stock
    // changes no code bit, only which numbers name the blocks.
    for (int i = 0; i < kNodes; ++i) stock_[std::size_t(i)] = i;
    const int top = 2 * n_ - 2;
    for (int i = 0; i < n_; ++i) {
        int j = top - i;
        freq_[std::size_t(j)] = 1;
        child_[std::size_t(j)] = ~i;
        leaf_of_[std::size_t(i)] = j;
        block_[std::size_t(j)] = 1;
    }
    avail_ = 2;
    edge_[1] = n_ - 1;
    int c = top;
    for (int j = n_ - 2; j >= 0; --j, c -= 2) {
        freq_[std::size_t(j)] = uint16_t(freq_[std::size_t(c - 1)] + freq_[std::size_t(c)]);
        child_[std::size_t(j)] = c;
        parent_[std::size_t(c - 1)] = parent_[std::size_t(c)] = j;
        if (freq_[std::size_t(j)] == freq_[std::size_t(j + 1)]) {
            // The block grows downwards: its leader, its lowest index, is j
            // now, as a leader must be.
            block_[std::size_t(j)] = block_[std::size_t(j + 1)];
            edge_[std::size_t(block_[std::size_t(j)])] = j;
        } else {
            block_[std::size_t(j)] = new_block(j);
        }
    }
    if (distances) {
        freq_[kDistRoot] = 1;
        child_[kDistRoot] = ~kDistBase;
        leaf_of_[kDistBase] = kDistRoot;
        block_[kDistRoot] = new_block(kDistRoot);
        most_p_ = kDistRoot;
        nextcount_ = 64;
        total_p_ = 0;
    }
}

void AdaptiveModel::fix(int node) {
    int v = child_[std::size_t(node)];
    if (v < 0) {
        leaf_of_[std::size_t(~v)] = node;
    } else {
        parent_[std::size_t(v - 1)] = node;
        parent_[std::size_t(v)] = node;
    }
}

int AdaptiveModel::inc(int p) {
    int b = block_[std::size_t(p)];
    int q = edge_[std::size_t(b)];
    if (q != p) {
        std::swap(child_[std::size_t(p)], child_[std::size_t(q)]);
        fix(p);
        fix(q);
        p = q;
    } else if (block_[std::size_t(p + 1)] != b) {
        // p is alone in its block.
        ++freq_[std::size_t(p)];
        if (freq_[std::size_t(p)] == freq_[std::size_t(p - 1)]) {
            stock_[std::size_t(--avail_)] = b;
            block_[std::size_t(p)] = block_[std::size_t(p - 1)];
        }
        return parent_[std::size_t(p)];
    }
    ++edge_[std::size_t(b)];
    ++freq_[std::size_t(p)];
    if (freq_[std::size_t(p)] == freq_[std::size_t(p - 1)])
        block_[std::size_t(p)] = block_[std::size_t(p - 1)];
    else
        block_[std::size_t(p)] = new_block(p);
    return parent_[std::size_t(p)];
}

void AdaptiveModel::rebuild(int start, int end) {
    int j = start;
    for (int i = start; i < end; ++i) {
        if (child_[std::size_t(i)] < 0) {
            freq_[std::size_t(j)] = uint16_t((freq_[std::size_t(i)] + 1) / 2);
            child_[std::size_t(j)] = child_[std::size_t(i)];
            ++j;
        }
        if (edge_[std::size_t(block_[std::size_t(i)])] == i) stock_[std::size_t(--avail_)] = block_[std::size_t(i)];
    }
    j -= 1;
    int i = end - 1, l = end - 2;
    auto copy = [&](int from, int to) {
        freq_[std::size_t(to)] = freq_[std::size_t(from)];
        child_[std::size_t(to)] = child_[std::size_t(from)];
    };
    while (i >= start) {
        while (i >= l && i >= start) copy(j--, i--);
        if (i < start) break;
        unsigned f = unsigned(freq_[std::size_t(l)]) + freq_[std::size_t(l + 1)];
        int k = start;
        while (k <= j && f < freq_[std::size_t(k)]) ++k;
        while (j >= k) copy(j--, i--);
        freq_[std::size_t(i)] = uint16_t(f);
        child_[std::size_t(i)] = l + 1;
        --i;
        l -= 2;
    }
    for (int x = start; x < end; ++x) {
        fix(x);
        if (x > start && freq_[std::size_t(x)] == freq_[std::size_t(x - 1)])
            block_[std::size_t(x)] = block_[std::size_t(x - 1)];
        else
            block_[std::size_t(x)] = new_block(x);
    }
}

void AdaptiveModel::update_symbols(int s) {
    if (freq_[0] == 0x8000) rebuild(0, 2 * n_ - 1);
    ++freq_[0];
    int p = leaf_of_[std::size_t(s)];
    do p = inc(p);
    while (p != 0);
}

void AdaptiveModel::update_distances(int k) {
    if (total_p_ == 0x8000) {
        rebuild(kDistRoot, most_p_ + 1);
        total_p_ = freq_[kDistRoot];
        freq_[kDistRoot] = 0xFFFF;
    }
    int p = leaf_of_[std::size_t(kDistBase + k)];
    while (p != kDistRoot) p = inc(p);
    ++total_p_;
}

void AdaptiveModel::add_distance_symbol(int k) {
    int q = most_p_ + 1, r = most_p_ + 2;
    child_[std::size_t(q)] = child_[std::size_t(most_p_)];
    fix(q);
    child_[std::size_t(r)] = ~(kDistBase + k);
    child_[std::size_t(most_p_)] = r;
    freq_[std::size_t(q)] = freq_[std::size_t(most_p_)];
    freq_[std::size_t(r)] = 0;
    block_[std::size_t(q)] = block_[std::size_t(most_p_)];
    if (most_p_ == kDistRoot) {
        freq_[kDistRoot] = 0xFFFF;
        ++edge_[std::size_t(block_[kDistRoot])];
    }
    parent_[std::size_t(q)] = parent_[std::size_t(r)] = most_p_;
    most_p_ = r;
    leaf_of_[std::size_t(kDistBase + k)] = r;
    block_[std::size_t(r)] = new_block(r);
    update_distances(k);
}

void AdaptiveModel::grow(long count) {
    while (count > nextcount_) {
        add_distance_symbol(int(nextcount_ >> 6));
        nextcount_ += 64;
        if (nextcount_ >= dict_) nextcount_ = 0x7FFFFFFFL;
    }
}

void AdaptiveModel::put_path(BitWriter& w, int leaf, int root) const {
    // One bit per node from the leaf up, 1 for an odd index, sent root first.
    uint64_t bits = 0;
    int n = 0;
    for (int p = leaf; p != root; p = parent_[std::size_t(p)]) {
        bits |= uint64_t(p & 1) << n;
        ++n;
    }
    while (n > 32) {
        n -= 32;
        w.put(32, uint32_t(bits >> n));
    }
    w.put(n, uint32_t(bits));
}

void AdaptiveModel::encode_symbol(BitWriter& w, int s) {
    int extra = -1;
    if (escape_ >= 0 && s >= escape_) {
        extra = s - escape_;
        s = escape_;
    }
    put_path(w, leaf_of_[std::size_t(s)], 0);
    if (extra >= 0) w.put(8, uint32_t(extra));
    update_symbols(s);
}

int AdaptiveModel::decode_symbol(BitReader& r) {
    int c = child_[0];
    while (c > 0) c = child_[std::size_t(c - r.bit())];
    int s = ~c;
    update_symbols(s);
    if (s == escape_) s += int(r.get(8));
    return s;
}

void AdaptiveModel::encode_distance(BitWriter& w, int p, long count) {
    grow(count);
    int k = p >> 6;
    put_path(w, leaf_of_[std::size_t(kDistBase + k)], kDistRoot);
    update_distances(k);
    w.put(6, uint32_t(p & 63));
}

int AdaptiveModel::decode_distance(BitReader& r, long count) {
    grow(count);
    int c = child_[kDistRoot];
    while (c > 0) c = child_[std::size_t(c - r.bit())];
    int k = ~c - kDistBase;
    update_distances(k);
    return (k << 6) + int(r.get(6));
}

int AdaptiveModel::code_length(int s) const {
    int n = 0;
    for (int p = leaf_of_[std::size_t(s)]; p != 0; p = parent_[std::size_t(p)]) ++n;
    return n;
}

// --- Canonical codes ------------------------------------------------------------

const std::vector<int> kTableA = {3, 1, 4, 12, 24, 48};
const std::vector<int> kTableB = {2, 1, 2, 4, 7, 17, 34};
const std::vector<int> kTableC = {2, 1, 1, 3, 6, 13, 31, 78};

std::vector<uint8_t> fixed_lengths(const std::vector<int>& table, int np) {
    std::vector<uint8_t> len(static_cast<std::size_t>(np));
    int l = table[0];
    for (int j = 0; j < np; ++j) {
        for (std::size_t t = 1; t < table.size(); ++t)
            if (table[t] == j) ++l;
        len[std::size_t(j)] = uint8_t(l);
    }
    return len;
}

std::vector<uint16_t> canonical_codes(const std::vector<uint8_t>& len) {
    std::vector<uint16_t> code(len.size(), 0);
    uint32_t next = 0;
    for (int l = 1; l <= 16; ++l)
        for (std::size_t s = 0; s < len.size(); ++s)
            if (len[s] == l) {
                code[s] = uint16_t(next);
                next += 1u << (16 - l);
            }
    return code;
}

namespace {
constexpr int32_t kUnset = INT32_MIN;
}

bool DecodeTable::build(const std::vector<uint8_t>& len) {
    // A complete prefix code: the lengths fill the code space exactly.
    uint32_t space = 0;
    for (uint8_t l : len) {
        if (l > 16) return false;
        if (l) space += 1u << (16 - l);
    }
    if (space != 1u << 16) return false;
    std::vector<uint16_t> code = canonical_codes(len);
    table_.fill(Entry{});
    left_.clear();
    right_.clear();
    for (std::size_t s = 0; s < len.size(); ++s) {
        int l = len[s];
        if (!l) continue;
        if (l <= 8) {
            int v = code[s] >> 8, n = 1 << (8 - l);
            for (int k = 0; k < n; ++k) table_[std::size_t(v + k)] = Entry{int16_t(s), uint8_t(l)};
            continue;
        }
        int v = code[s] >> 8;
        Entry& e = table_[std::size_t(v)];
        if (e.bits == 0) {
            left_.push_back(kUnset);
            right_.push_back(kUnset);
            e = Entry{int16_t(-int(left_.size())), 8};
        }
        int node = -e.value - 1;
        for (int b = 7; b >= 16 - l; --b) {
            int bit = (code[s] >> b) & 1;
            std::vector<int32_t>& branch = bit ? right_ : left_;
            if (b == 16 - l) {
                branch[std::size_t(node)] = ~int32_t(s);
            } else {
                if (branch[std::size_t(node)] == kUnset) {
                    left_.push_back(kUnset);
                    right_.push_back(kUnset);
                    // The push may have moved the vector the reference named.
                    (bit ? right_ : left_)[std::size_t(node)] = int32_t(left_.size() - 1);
                }
                node = (bit ? right_ : left_)[std::size_t(node)];
            }
        }
    }
    return true;
}

void DecodeTable::single(int symbol) {
    table_.fill(Entry{int16_t(symbol), 0});
    left_.clear();
    right_.clear();
}

int DecodeTable::decode(BitReader& r) const {
    const Entry& e = table_[r.peek(8)];
    r.skip(e.bits);
    if (e.value >= 0) return e.value;
    int32_t node = -e.value - 1;
    for (;;) {
        int32_t next = r.bit() ? right_[std::size_t(node)] : left_[std::size_t(node)];
        if (next < 0) return ~next;
        node = next;
    }
}

// --- Static Huffman ----------------------------------------------------------------------

std::vector<uint8_t> huffman_lengths(const std::vector<uint32_t>& counts, int limit, int& only) {
    const int n = int(counts.size());
    std::vector<uint64_t> w(std::size_t(2 * n));
    std::vector<int> heap(std::size_t(n + 1)), left(std::size_t(2 * n), -1), right(std::size_t(2 * n), -1);
    int k = 0;
    for (int s = 0; s < n; ++s) {
        w[std::size_t(s)] = counts[std::size_t(s)];
        if (counts[std::size_t(s)]) heap[std::size_t(++k)] = s;
    }
    if (k < 2) {
        only = k == 1 ? heap[1] : 0;
        return {};
    }
    auto sift = [&](int x) {
        int e = heap[std::size_t(x)];
        while (2 * x <= k) {
            int y = 2 * x;
            if (y < k && w[std::size_t(heap[std::size_t(y + 1)])] < w[std::size_t(heap[std::size_t(y)])]) ++y;
            if (w[std::size_t(e)] <= w[std::size_t(heap[std::size_t(y)])]) break;
            heap[std::size_t(x)] = heap[std::size_t(y)];
            x = y;
        }
        heap[std::size_t(x)] = e;
    };
    for (int x = k / 2; x >= 1; --x) sift(x);
    int next = n;
    while (k > 1) {
        int i = heap[1];
        heap[1] = heap[std::size_t(k--)];
        sift(1);
        int j = heap[1];
        int a = next++;
        w[std::size_t(a)] = w[std::size_t(i)] + w[std::size_t(j)];
        left[std::size_t(a)] = i;
        right[std::size_t(a)] = j;
        heap[1] = a;
        sift(1);
    }
    // Depths below the root, the last node made.
    std::vector<int> depth(std::size_t(next), 0);
    std::vector<uint8_t> len(std::size_t(n), 0);
    int maxlen = 0;
    for (int a = next - 1; a >= n; --a) {
        for (int c : {left[std::size_t(a)], right[std::size_t(a)]}) {
            depth[std::size_t(c)] = depth[std::size_t(a)] + 1;
            if (c < n) {
                len[std::size_t(c)] = uint8_t(std::min(depth[std::size_t(c)], 255));
                maxlen = std::max(maxlen, depth[std::size_t(c)]);
            }
        }
    }
    if (maxlen <= limit) return len;

    // Too long: fold the long codes onto the limit, then take leaves off
    // the limit and split shorter leaves until the code is complete again.
    // The symbols keep their order by length (the frequent ones stay short).
    std::vector<int> per_len(std::size_t(maxlen + 1), 0);
    for (int s = 0; s < n; ++s)
        if (len[std::size_t(s)]) ++per_len[std::size_t(std::min<int>(len[std::size_t(s)], limit))];
    uint64_t sum = 0;
    for (int l = 1; l <= limit; ++l) sum += uint64_t(per_len[std::size_t(l)]) << (limit - l);
    while (sum > (uint64_t(1) << limit)) {
        --per_len[std::size_t(limit)];
        for (int l = limit - 1; l >= 1; --l)
            if (per_len[std::size_t(l)]) {
                --per_len[std::size_t(l)];
                per_len[std::size_t(l + 1)] += 2;
                break;
            }
        --sum;
    }
    std::vector<int> order;
    for (int s = 0; s < n; ++s)
        if (len[std::size_t(s)]) order.push_back(s);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return len[std::size_t(a)] < len[std::size_t(b)]; });
    std::size_t at = 0;
    for (int l = 1; l <= limit; ++l)
        for (int c = 0; c < per_len[std::size_t(l)]; ++c) len[std::size_t(order[at++])] = uint8_t(l);
    return len;
}

}  // namespace crunch
