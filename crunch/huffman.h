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

// Decoding by a table of the next kBits bits; a longer code goes on in a
// second table, named by the entry of its first kBits bits, of as many
// further bits as the longest code below that entry has.
class DecodeTable {
public:
    static constexpr int kBits = 10;
    // False for lengths that do not form a complete prefix code.
    bool build(const std::vector<uint8_t>& len);
    // Every lookup gives this symbol with no bits.
    void single(int symbol);
    template <class Reader>
    int decode(Reader& r) const {
        r.fill();
        uint32_t e = lookup(t_.data(), r.window());
        r.skip(length(e));
        return symbol(e);
    }

    // For a loop that holds the table in a local: the entries, and the one
    // for a window whose top 16 bits are the next bits of the input. An
    // entry holds the symbol in its top 16 bits and its code's length in
    // its low five.
    const uint32_t* entries() const { return t_.data(); }
    static uint32_t lookup(const uint32_t* t, uint64_t window) { return lookup(t, window, window); }
    // The same with the first level read from the window before a refill
    // (that holds kBits bits at least): its load need not wait for the
    // refill's.
    static uint32_t lookup(const uint32_t* t, uint64_t before, uint64_t window) {
        uint32_t e = t[before >> (64 - kBits)];
        if (e & kLink) e = t[(e >> 16) + uint32_t((window << kBits) >> (64 - (e & 31)))];
        return e;
    }
    static int symbol(uint32_t e) { return int(e >> 16); }
    static int length(uint32_t e) { return int(e & 31); }

private:
    // A first-level entry with this bit names a second table: where it
    // starts in its top 16 bits, its index bits in its low five.
    static constexpr uint32_t kLink = 0x100;
    std::vector<uint32_t> t_ = std::vector<uint32_t>(std::size_t(1) << kBits);
};

// --- Static Huffman (method 3) --------------------------------------------------------

// Huffman code lengths for counts, built with the method's heap and tie rules
// and limited to `limit` bits. Fewer than two symbols in use: empty result
// and `only` gets the symbol (0 when none is used).
std::vector<uint8_t> huffman_lengths(const std::vector<uint32_t>& counts, int limit, int& only);

}  // namespace crunch
