#include "huffman.h"

#include <algorithm>
#include <climits>
#include <cstring>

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
    edge_[std::size_t(id)] = int16_t(leader);
    return id;
}

void AdaptiveModel::start(int nsym, int longest, bool distances, int dict) {
    n_ = nsym;
    dict_ = dict;
    depth_ = -1;
    escape_ = nsym < longest + 254 ? nsym - 1 : -1;
    node_.fill(Node{});
    drop_tops(0);
    drop_tops(1);
    edge_.fill(0);
    up_.fill(0);
    // A stock of 628 identifiers can run out once the distance tree
    // has grown (up to 882 nodes, each may start a block): a larger stock
    // changes no code bit, only which numbers name the blocks.
    for (int i = 0; i < kNodes; ++i) stock_[std::size_t(i)] = int16_t(i);
    const int top = 2 * n_ - 2;
    for (int i = 0; i < n_; ++i) {
        Node& leaf = node_[std::size_t(top - i)];
        leaf.freq = 1;
        leaf.child = int16_t(~i);
        leaf.block = 1;
        up_[std::size_t(kLeaf + i)] = int16_t(top - i);
    }
    avail_ = 2;
    edge_[1] = int16_t(n_ - 1);
    int c = top;
    for (int j = n_ - 2; j >= 0; --j, c -= 2) {
        Node& n = node_[std::size_t(j)];
        n.freq = uint16_t(node_[std::size_t(c - 1)].freq + node_[std::size_t(c)].freq);
        n.child = int16_t(c);
        up_[std::size_t(c - 1)] = up_[std::size_t(c)] = j;
        if (n.freq == node_[std::size_t(j + 1)].freq) {
            // The block grows downwards: its leader, its lowest index, is j
            // now, as a leader must be.
            n.block = node_[std::size_t(j + 1)].block;
            edge_[std::size_t(n.block)] = int16_t(j);
        } else {
            n.block = int16_t(new_block(j));
        }
    }
    if (distances) {
        Node& root = node_[kDistRoot];
        root.freq = 1;
        root.child = ~kDistBase;
        up_[kLeaf + kDistBase] = kDistRoot;
        root.block = int16_t(new_block(kDistRoot));
        most_p_ = kDistRoot;
        nextcount_ = 64;
        total_p_ = 0;
    }
}

inline void AdaptiveModel::fix(int node) { link(node, node_[std::size_t(node)].child); }

// Points the children of node, or its symbol's leaf entry, at it.
inline void AdaptiveModel::link(int node, int v) {
    const int a = v < 0 ? kLeaf + ~v : v - 1, b = v < 0 ? a : v;
    up_[std::size_t(a)] = node;
    up_[std::size_t(b)] = node;
}

// The table entry for the next kTop bits, made by walking down from the
// root; the nodes whose child fields it reads are stamped.
AdaptiveModel::TopEntry& AdaptiveModel::make_top(int tree, uint32_t index) {
    TopEntry& e = top_[std::size_t(tree)][index];
    const int root = tree == 0 ? 0 : kDistRoot, bits = top_bits(tree);
    int x = root, d = 0;
    uint32_t code = 0;
    e.path[0] = int16_t(root);
    while (d < bits) {
        int c = node_[std::size_t(x)].child;
        stamp_[std::size_t(x)] = uint16_t(0x8000 | d << 8 | int(code));
        if (c < 0) break;
        uint32_t b = (index >> (bits - 1 - d)) & 1;
        x = c - int(b);
        code = code << 1 | b;
        e.path[++d] = int16_t(x);
    }
    e.node = int16_t(x);
    e.bits = uint8_t(d);
    e.valid = 1;
    return e;
}

// The child field of node changes: the entries that read it go.
inline void AdaptiveModel::drop_top(int node) {
    const unsigned st = stamp_[std::size_t(node)];
    if (!st) return;
    stamp_[std::size_t(node)] = 0;
    const int tree = node < kDistRoot ? 0 : 1, free = top_bits(tree) - (int(st >> 8) & 15);
    const std::size_t from = std::size_t(st & 0xFF) << free, n = std::size_t(1) << free;
    TopEntry* t = top_[std::size_t(tree)].data();
    for (std::size_t i = from; i < from + n; ++i) t[i].valid = 0;
}

// Every entry of a tree goes (the tree is laid out anew).
void AdaptiveModel::drop_tops(int tree) {
    for (TopEntry& e : top_[std::size_t(tree)]) e.valid = 0;
    if (tree == 0)
        std::fill(stamp_.begin(), stamp_.begin() + kDistRoot, 0);
    else
        std::fill(stamp_.begin() + kDistRoot, stamp_.end(), 0);
}

// Increments p, after exchanging it with its block's leader; returns the
// position incremented (p, or the leader that now holds p's subtree).
[[gnu::always_inline]] inline int AdaptiveModel::bump(int p) {
    Node* n = node_.data();
    const int b = n[p].block;
    const int q = edge_[std::size_t(b)];
    if (q != p) {
        const int cp = n[p].child, cq = n[q].child;
        n[p].child = cq;
        n[q].child = cp;
        link(p, cq);
        link(q, cp);
        drop_top(p);
        drop_top(q);
    } else if (n[p + 1].block != b) {
        // p is alone in its block.
        if (++n[p].freq == n[p - 1].freq) {
            stock_[std::size_t(--avail_)] = b;
            n[p].block = n[p - 1].block;
        }
        return p;
    }
    ++edge_[std::size_t(b)];
    if (++n[q].freq == n[q - 1].freq)
        n[q].block = n[q - 1].block;
    else
        n[q].block = new_block(q);
    return q;
}

// Increments the leaf p and every node above it up to the root. After a
// walk down, and while no exchange moves the subtree away, the way up is
// the path the code took, known already: no level waits for the parent
// link of the one below.
[[gnu::always_inline]] inline void AdaptiveModel::climb(int p, int root) {
    int d = depth_;
    depth_ = -1;
    if (d >= 0 && path_[std::size_t(d)] == p) {
        for (;;) {
            if (p == root) return;
            int q = bump(p);
            if (q != p) {
                p = up_[std::size_t(q)];
                break;
            }
            p = path_[std::size_t(--d)];
        }
    }
    while (p != root) p = up_[std::size_t(bump(p))];
}

void AdaptiveModel::rebuild(int start, int end) {
    // The tree is laid out anew.
    depth_ = -1;
    drop_tops(start == 0 ? 0 : 1);
    Node* n = node_.data();
    int j = start;
    for (int i = start; i < end; ++i) {
        if (n[i].child < 0) {
            n[j].freq = uint16_t((n[i].freq + 1) / 2);
            n[j].child = n[i].child;
            ++j;
        }
        if (edge_[std::size_t(n[i].block)] == i) stock_[std::size_t(--avail_)] = n[i].block;
    }
    j -= 1;
    int i = end - 1, l = end - 2;
    auto copy = [&](int from, int to) {
        n[to].freq = n[from].freq;
        n[to].child = n[from].child;
    };
    while (i >= start) {
        while (i >= l && i >= start) copy(j--, i--);
        if (i < start) break;
        unsigned f = unsigned(n[l].freq) + n[l + 1].freq;
        int k = start;
        while (k <= j && f < n[k].freq) ++k;
        while (j >= k) copy(j--, i--);
        n[i].freq = uint16_t(f);
        n[i].child = int16_t(l + 1);
        --i;
        l -= 2;
    }
    for (int x = start; x < end; ++x) {
        fix(x);
        if (x > start && n[x].freq == n[x - 1].freq)
            n[x].block = n[x - 1].block;
        else
            n[x].block = int16_t(new_block(x));
    }
}

inline void AdaptiveModel::update_symbols(int s) {
    if (node_[0].freq == 0x8000) rebuild(0, 2 * n_ - 1);
    ++node_[0].freq;
    climb(up_[std::size_t(kLeaf + s)], 0);
}

void AdaptiveModel::update_distances(int k) {
    if (total_p_ == 0x8000) {
        rebuild(kDistRoot, most_p_ + 1);
        total_p_ = node_[kDistRoot].freq;
        node_[kDistRoot].freq = 0xFFFF;
    }
    climb(up_[std::size_t(kLeaf + kDistBase + k)], kDistRoot);
    ++total_p_;
}

void AdaptiveModel::add_distance_symbol(int k) {
    int q = most_p_ + 1, r = most_p_ + 2;
    Node* n = node_.data();
    n[q].child = n[most_p_].child;
    fix(q);
    n[r].child = int16_t(~(kDistBase + k));
    drop_top(most_p_);
    n[most_p_].child = int16_t(r);
    n[q].freq = n[most_p_].freq;
    n[r].freq = 0;
    n[q].block = n[most_p_].block;
    if (most_p_ == kDistRoot) {
        n[kDistRoot].freq = 0xFFFF;
        ++edge_[std::size_t(n[kDistRoot].block)];
    }
    up_[std::size_t(q)] = up_[std::size_t(r)] = most_p_;
    most_p_ = r;
    up_[std::size_t(kLeaf + kDistBase + k)] = int16_t(r);
    n[r].block = int16_t(new_block(r));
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
    for (int p = leaf; p != root; p = up_[std::size_t(p)]) {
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
    put_path(w, up_[std::size_t(kLeaf + s)], 0);
    if (extra >= 0) w.put(8, uint32_t(extra));
    update_symbols(s);
}

// Walks down from a root taking the code bits from the reader's window,
// the first levels by table.
inline int AdaptiveModel::walk(BitReader& r, int root) {
    r.fill();
    uint64_t w = r.window();
    const int tree = root == 0 ? 0 : 1;
    const uint32_t index = uint32_t(w >> (64 - top_bits(tree)));
    const TopEntry* e = &top_[std::size_t(tree)][index];
    if (!e->valid) e = &make_top(tree, index);
    std::memcpy(path_.data(), e->path, sizeof e->path);
    int d = e->bits, x = e->node;
    w <<= d;
    int used = d;
    int c = node_[std::size_t(x)].child;
    while (c > 0) {
        if (used == 57) {
            r.skip(used);
            r.fill();
            w = r.window();
            used = 0;
        }
        int x = c - int(w >> 63);
        path_[std::size_t(++d)] = int16_t(x);
        c = node_[std::size_t(x)].child;
        w <<= 1;
        ++used;
    }
    r.skip(used);
    depth_ = d;
    return ~c;
}

int AdaptiveModel::decode_symbol(BitReader& r) {
    int s = walk(r, 0);
    update_symbols(s);
    if (s == escape_) s += int(r.get(8));
    return s;
}

void AdaptiveModel::encode_distance(BitWriter& w, int p, long count) {
    grow(count);
    int k = p >> 6;
    put_path(w, up_[std::size_t(kLeaf + kDistBase + k)], kDistRoot);
    update_distances(k);
    w.put(6, uint32_t(p & 63));
}

int AdaptiveModel::decode_distance(BitReader& r, long count) {
    grow(count);
    int k = walk(r, kDistRoot) - kDistBase;
    update_distances(k);
    return (k << 6) + int(r.get(6));
}

int AdaptiveModel::code_length(int s) const {
    int n = 0;
    for (int p = up_[std::size_t(kLeaf + s)]; p != 0; p = up_[std::size_t(p)]) ++n;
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
    // The codes of each length follow those of the shorter lengths, in the
    // order of the symbols.
    std::array<uint32_t, 17> count{}, next{};
    for (uint8_t l : len)
        if (l >= 1 && l <= 16) ++count[l];
    for (int l = 1; l < 16; ++l)
        next[std::size_t(l + 1)] = next[std::size_t(l)] + (count[std::size_t(l)] << (16 - l));
    std::vector<uint16_t> code(len.size(), 0);
    for (std::size_t s = 0; s < len.size(); ++s) {
        int l = len[s];
        if (l >= 1 && l <= 16) {
            code[s] = uint16_t(next[std::size_t(l)]);
            next[std::size_t(l)] += 1u << (16 - l);
        }
    }
    return code;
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
    constexpr int kShift = 16 - kBits;
    constexpr std::size_t kFirst = std::size_t(1) << kBits;
    // The second tables: for each first-level entry that longer codes pass,
    // the length of the longest, then where its table starts.
    std::array<uint8_t, kFirst> deepest{};
    for (std::size_t s = 0; s < len.size(); ++s)
        if (len[s] > kBits) {
            uint8_t& d = deepest[code[s] >> kShift];
            d = std::max(d, len[s]);
        }
    std::size_t size = kFirst;
    for (std::size_t v = 0; v < kFirst; ++v)
        if (deepest[v]) {
            t_[v] = uint32_t(size) << 16 | kLink | uint32_t(deepest[v] - kBits);
            size += std::size_t(1) << (deepest[v] - kBits);
        }
    t_.resize(size);
    // Every entry is written: the code is complete.
    for (std::size_t s = 0; s < len.size(); ++s) {
        int l = len[s];
        if (!l) continue;
        uint32_t e = uint32_t(s) << 16 | uint32_t(l);
        std::size_t v = code[s] >> kShift;
        std::size_t at = v, n = std::size_t(1) << (kBits > l ? kBits - l : 0);
        if (l > kBits) {
            int d = deepest[v];
            at = (t_[v] >> 16) + ((code[s] >> (16 - d)) & ((1u << (d - kBits)) - 1));
            n = std::size_t(1) << (d - l);
        }
        std::fill_n(t_.begin() + std::ptrdiff_t(at), n, e);
    }
    return true;
}

void DecodeTable::single(int symbol) { t_.assign(std::size_t(1) << kBits, uint32_t(symbol) << 16); }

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
