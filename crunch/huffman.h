// The entropy coders: the adaptive Huffman model of methods 0-2 (both sides
// evolve it identically), canonical codes with their decoding table, the
// fixed distance code tables, and the static Huffman construction of
// method 3.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "stream.h"

namespace crunch {

// --- Adaptive model ------------------------------------------------------------

class AdaptiveModel {
public:
    // The symbol tree for n symbols, and with `distances` the distance tree
    // of method 2 for a dictionary of dict bytes.
    void start(int nsym, int longest, bool distances, int dict);

    void encode_symbol(BitWriter& w, int s);
    int decode_symbol(BitReader& r);
    // Method 2: count is the number of bytes before the token.
    void encode_distance(BitWriter& w, int p, long count);
    int decode_distance(BitReader& r, long count);

    // For tests: the code length of a symbol now.
    int code_length(int s) const;
    uint16_t root_weight() const { return node_[0].freq; }

private:
    static constexpr int kNodes = 1024;
    static constexpr int kDistRoot = 628;
    static constexpr int kDistBase = 314;

    // The fields of one node together: an update step touches one line.
    struct Node {
        uint32_t freq = 0;   // weight (16 bits)
        int32_t child = 0;   // second child c (children c - 1, c), or ~symbol
        int32_t block = 0;   // the run of equal weights it belongs to
        int32_t pad = 0;
    };
    // up_[n] is the parent of node n, and up_[kLeaf + s] the leaf of symbol
    // s: relinking a moved child field is then the same two stores for a
    // leaf and for an inner node, with no branch between them.
    static constexpr int kLeaf = kNodes;

    struct TopEntry;
    TopEntry& make_top(int tree, uint32_t index);
    void drop_tops(int tree);
    void drop_top(int node);
    int bump(int p);
    void climb(int p, int root);
    int walk(BitReader& r, int root);
    void put_path(BitWriter& w, int leaf, int root) const;
    void fix(int node);
    void link(int node, int v);
    void update_symbols(int s);
    void update_distances(int k);
    void rebuild(int start, int end);
    void grow(long count);
    void add_distance_symbol(int k);
    int new_block(int leader);

    int n_ = 0, escape_ = -1, dict_ = 0;
    std::array<Node, kNodes> node_{};
    std::array<int32_t, kNodes> edge_{}, stock_{};  // leader of a block; free identifiers
    std::array<int32_t, kNodes + 512> up_{};
    // The nodes from the root down to the leaf of the code just read
    // (path_[0] the root, path_[depth_] the leaf); depth_ < 0: none. (The
    // encoder has walked up along the parent links already; they are as
    // quick for it the second time.)
    std::array<int16_t, kNodes> path_;
    int depth_ = -1;
    // The first levels of the walk down, by table, per tree (7 levels of
    // the symbol tree, 6 of the distance tree, whose top changes more
    // often): for the next bits the node they lead to (sooner at a leaf) and
    // the path there. An entry is made when first needed, and dropped when
    // a node whose child field it read changes; stamp_ holds for such a node
    // 0x8000 | depth << 8 | its code bits, which name the entries through it.
    static constexpr int kTop = 7;
    static constexpr int top_bits(int tree) { return tree == 0 ? kTop : kTop - 1; }
    struct TopEntry {
        int16_t node;
        uint8_t bits;
        uint8_t valid;
        int16_t path[kTop + 1];
    };
    std::array<std::array<TopEntry, 1 << kTop>, 2> top_{};
    std::array<uint16_t, kNodes> stamp_{};
    int avail_ = 0;
    int most_p_ = 0;
    long total_p_ = 0;
    long nextcount_ = 0;
};

// --- Canonical codes ------------------------------------------------------------

// The code lengths of a fixed distance table (A, B or C) for np symbols.
std::vector<uint8_t> fixed_lengths(const std::vector<int>& table, int np);
extern const std::vector<int> kTableA, kTableB, kTableC;

// Left-justified 16-bit codes for lengths (0 = no code).
std::vector<uint16_t> canonical_codes(const std::vector<uint8_t>& len);

// Decoding by a table of the next 11 bits, and a tree for longer codes.
class DecodeTable {
public:
    // False for lengths that do not form a complete prefix code.
    bool build(const std::vector<uint8_t>& len);
    // Every lookup gives this symbol with no bits.
    void single(int symbol);
    template <class Reader>
    int decode(Reader& r) const {
        r.fill();
        const Entry& e = table_[std::size_t(r.window() >> (64 - kBits))];
        r.skip(e.bits);
        if (e.value >= 0) return e.value;
        return decode_long(r, -e.value - 1);
    }

private:
    static constexpr int kBits = 11;
    struct Entry {
        int16_t value = 0;  // symbol, or -(1 + node) for a tree node
        uint8_t bits = 0;
    };
    template <class Reader>
    [[gnu::noinline]] int decode_long(Reader& r, int32_t node) const {
        for (;;) {
            int32_t next = r.bit() ? right_[std::size_t(node)] : left_[std::size_t(node)];
            if (next < 0) return ~next;
            node = next;
        }
    }
    std::array<Entry, 1 << kBits> table_{};
    std::vector<int32_t> left_, right_;  // >= 0 node, < 0 ~symbol
};

// --- Static Huffman (method 3) --------------------------------------------------------

// Huffman code lengths for counts, built with the method's heap and tie rules
// and limited to `limit` bits. Fewer than two symbols in use: empty result
// and `only` gets the symbol (0 when none is used).
std::vector<uint8_t> huffman_lengths(const std::vector<uint32_t>& counts, int limit, int& only);

}  // namespace crunch
