// The nodelist databases: the FidoNet compiler, the B-tree index engine (read
// back with an independent reader) and the index builders, also through the
// menu of tarnedit.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "formats/bytes.h"
#include "formats/image.h"
#include "formats/records.h"
#include "nodelist/btree.h"
#include "nodelist/nodelist.h"
#include "screen/keys.h"
#include "screen/screen_testing.h"
#include "shell/shell.h"

using namespace tarn;
using namespace tarn::edit;
using tarn::test::TempDir;

namespace {

struct InDir {
    char old[4096];
    explicit InDir(const TempDir& t) {
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(chdir(t.path().c_str()), 0);
    }
    ~InDir() { EXPECT_EQ(chdir(old), 0); }
};

std::vector<rezevavo> records_of(const std::string& dat) {
    std::vector<rezevavo> out;
    for (std::size_t at = 0; at + 48 <= dat.size(); at += 48)
        out.push_back(rezevavo::decode(reinterpret_cast<const uint8_t*>(dat.data() + at), 48));
    return out;
}

std::vector<fidoidx_entry> entries_of(const std::string& idx) {
    std::vector<fidoidx_entry> out;
    for (std::size_t at = 0; at + 6 <= idx.size(); at += 6)
        out.push_back(fidoidx_entry::decode(reinterpret_cast<const uint8_t*>(idx.data() + at), 6));
    return out;
}

TEST(FidoCompiler, ThreeLinesAndTheKindsOfLines) {
    TempDir t;
    std::string sysop30(30, 'x');
    t.write("NODELIST.123",
            ";A FidoNet Nodelist for Friday, May 2, 2014\r\n"
            ",9,Early_Bird,Somewhere,Before_Zone,1-2-3,300,CM\r\n"
            "Zone,1,North_America,Somewhere,John_Doe,-Unpublished-,300,CM\r\n"
            "Host,100,Net_100,City,Host_Sysop,1-555-000-0000,9600,CM\r\n"
            ",5,Some_BBS,City,John_Smith,1-555-123-4567,9600,CM\r\n"
            "Hold,6,Held,City,Hold_Sysop,1-555-666,300\r\n"
            "Hub,200,Hub,City,Hub_Sysop,1-555-777,300\r\n"
            "Pvt,7,Private,City,Pvt_Sysop,-Unpublished-,300\r\n"
            "Down,8,Down,City,Down_Sysop,1-555-888,300\r\n"
            ",9,After_Hub,City," + sysop30 + ",1-555-1234-5678-9012-3456,300\r\n"
            ";,10,Comment,City,Not_A_Node,1-2-3,300\r\n"
            "Region,17,Region_17,City,Region_Sysop,1-555-999,300\r\n"
            ",11,Short\r\n"
            ",12\r\n"
            "\x1A" ",13,After,Ctrl,Z,1-1,300\r\n");
    InDir in(t);
    CompileCounts c = compile_fido_nodelist("nodelist.123", nullptr);
    EXPECT_TRUE(c.ran);
    EXPECT_EQ(c.zones, 1);
    EXPECT_EQ(c.regions, 1);
    EXPECT_EQ(c.networks, 1);
    auto recs = records_of(t.read("rezevavo.dat"));
    ASSERT_EQ(c.records, 8);
    ASSERT_EQ(recs.size(), 8u);
    struct Want {
        int zone, node, net;
        const char* sysop;
        const char* phone;
    };
    const Want want[] = {
        {0, 9, 0, "Before Zone", "123"},  // before any Zone line: zone 0, net 0
        {1, 0, 1, "John Doe", "Unpublished"},
        {1, 0, 100, "Host Sysop", "15550000000"},
        {1, 5, 100, "John Smith", "15551234567"},
        {1, 9, 100, "xxxxxxxxxxxxxxxxxxxxxxxxx", "155512345678901"},  // Hub and Hold: no record
        {1, 0, 17, "Region Sysop", "1555999"},
        {1, 11, 17, "", ""},  // too few commas: the scans stop at the end
        {1, 12, 17, "", ""},
    };
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].zone, want[i].zone) << i;
        EXPECT_EQ(recs[i].node, want[i].node) << i;
        EXPECT_EQ(recs[i].net, want[i].net) << i;
        EXPECT_EQ(recs[i].sysop, want[i].sysop) << i;
        EXPECT_EQ(recs[i].phone, want[i].phone) << i;
    }
    auto idx = entries_of(t.read("rezevavo.idx"));
    ASSERT_EQ(idx.size(), recs.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
        EXPECT_EQ(idx[i].zone, recs[i].zone);
        EXPECT_EQ(idx[i].node, recs[i].node);
        EXPECT_EQ(idx[i].net, recs[i].net);
    }
    // Index / Secondary rebuilds the same index from the records.
    std::string compiled = t.read("rezevavo.idx");
    ::unlink("rezevavo.idx");
    EXPECT_TRUE(build_secondary_index(nullptr));
    EXPECT_EQ(t.read("rezevavo.idx"), compiled);
    // A second compile counts the same; a missing file or empty name changes
    // nothing.
    EXPECT_EQ(compile_fido_nodelist("NODELIST.123", nullptr).records, 8);
    EXPECT_FALSE(compile_fido_nodelist("", nullptr).ran);
    EXPECT_FALSE(compile_fido_nodelist("missing.txt", nullptr).ran);
    EXPECT_EQ(t.read("rezevavo.idx"), compiled);
}

TEST(FidoCompiler, OverlongLinesAreSkippedWhole) {
    TempDir t;
    // 179 characters are the line; the rest, beginning with a comma, is not
    // a line of its own.
    std::string longline = "Zone,2," + std::string(172, 'x') + ",5,Bogus,Rest,Of,Line\n";
    t.write("list.txt", longline + ",1,Sys,Loc,Op,1-2,300\n");
    InDir in(t);
    CompileCounts c = compile_fido_nodelist("list.txt", nullptr);
    EXPECT_EQ(c.records, 2);
    auto recs = records_of(t.read("rezevavo.dat"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].net, 2);
    EXPECT_EQ(recs[1].node, 1);
    EXPECT_EQ(recs[1].sysop, "Op");
}

TEST(FidoCompiler, NulEndsTheTextOfItsLineOnly) {
    TempDir t;
    std::string list = "Zone,2,Z,L,Zone_Op,1-1,300\r\n";
    list += std::string(",1,Sys,Loc,Nul_Here", 19) + '\0' + std::string(200, 'y') + "\r\n";
    list += ",2,Next,Loc,Next_Op,2-2,300\r\n";
    list += "Host,99999999,Wrapped,Loc,Op,3-3,300\r\n";
    t.write("list.txt", list);
    InDir in(t);
    EXPECT_EQ(compile_fido_nodelist("list.txt", nullptr).records, 4);
    auto recs = records_of(t.read("rezevavo.dat"));
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[1].node, 1);
    EXPECT_EQ(recs[1].sysop, "Nul Here");
    EXPECT_EQ(recs[1].phone, "");
    EXPECT_EQ(recs[2].node, 2);
    EXPECT_EQ(recs[2].sysop, "Next Op");
    // A number too big for the record keeps its low 16 bits.
    EXPECT_EQ(recs[3].net, int16_t(99999999 & 0xFFFF));
}

TEST(FidoCompiler, LinesAcrossReadBlocks) {
    // Node lines over several of the reader's 128 KB blocks; one block ends
    // between a CR and its LF, and an overlong line runs over the next end.
    TempDir t;
    std::string list = "Zone,3,Z,L,Op,1,300\r\n";
    int node = 0;
    auto add_nodes = [&](std::size_t until) {
        while (list.size() < until) {
            ++node;
            list += "," + std::to_string(node) + ",Sys,Loc,Op_" + std::to_string(node) + ",1-" +
                    std::to_string(node) + ",300\r\n";
        }
    };
    add_nodes(131072 - 300);
    // A node line whose telephone field ends the line, its CR the block's
    // last byte.
    std::string split = "," + std::to_string(node + 1) + ",Sys,Loc,Op_" + std::to_string(node + 1) + ",1-" +
                        std::to_string(node + 1) + "\r";
    list += ";" + std::string(131072 - 3 - list.size() - split.size(), 'c') + "\r\n";
    list += split;
    ASSERT_EQ(list.size(), 131072u);
    list += "\n";
    ++node;
    add_nodes(2 * 131072 - 100);
    ++node;
    list += "," + std::to_string(node) + ",Sys,Loc,Long_Op," + std::string(400, '9') + "\r\n";
    add_nodes(3 * 131072 + 500);
    t.write("list.txt", list);
    InDir in(t);
    EXPECT_EQ(compile_fido_nodelist("list.txt", nullptr).records, node + 1);
    auto recs = records_of(t.read("rezevavo.dat"));
    ASSERT_EQ(recs.size(), std::size_t(node + 1));
    for (int i = 1; i <= node; ++i) {
        ASSERT_EQ(recs[std::size_t(i)].node, i);
        ASSERT_EQ(recs[std::size_t(i)].zone, 3);
        if (recs[std::size_t(i)].sysop != "Long Op") {
            ASSERT_EQ(recs[std::size_t(i)].sysop, "Op " + std::to_string(i));
            ASSERT_EQ(recs[std::size_t(i)].phone, "1" + std::to_string(i));
        } else {
            EXPECT_EQ(recs[std::size_t(i)].phone, std::string(15, '9'));
        }
    }
}

TEST(FidoCompiler, RealNodelists) {
    const std::string data = TARN_SHARED_DATA;
    for (const char* name : {"fidonet-z2-2014-122.txt", "tqwnet.233"}) {
        std::string path = data + "/nodelists/" + name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data absent";
        // The lines the compiler takes: Zone, Region, Host and plain nodes.
        std::string text;
        {
            std::ifstream f(path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(f), {});
        }
        int expect = 0;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t e = text.find('\n', at);
            if (e == std::string::npos) e = text.size();
            std::string l = text.substr(at, e - at);
            if (!l.empty() && l[0] == '\x1A') break;
            if (!l.empty() && (l[0] == 'Z' || l[0] == 'R' || l[0] == ',' || l.rfind("Host", 0) == 0)) ++expect;
            at = e + 1;
        }
        TempDir t;
        InDir in(t);
        CompileCounts c = compile_fido_nodelist(path.c_str(), nullptr);
        EXPECT_EQ(c.records, expect) << name;
        auto recs = records_of(t.read("rezevavo.dat"));
        auto idx = entries_of(t.read("rezevavo.idx"));
        ASSERT_EQ(recs.size(), std::size_t(expect));
        ASSERT_EQ(idx.size(), recs.size());
        for (std::size_t i = 0; i < recs.size(); ++i) {
            ASSERT_EQ(idx[i].net, recs[i].net);
            ASSERT_GT(recs[i].zone, 0) << name << " record " << i;
        }
    }
}

// --- B-tree -----------------------------------------------------------------------

struct Walked {
    std::vector<std::pair<std::string, int32_t>> keys;  // in order
    int blocks = 0;
    int depth = 0;
};

// An independent reader: walks every block from the root, checks each
// block's own offset, the order within and across blocks, and collects the
// keys in order.
void walk(const std::string& file, int32_t off, int depth, Walked& w, const std::string* low,
          const std::string* high) {
    ASSERT_GE(off, 0);
    ASSERT_LE(std::size_t(off) + 1024, file.size());
    ASSERT_LT(depth, 8);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data()) + off;
    if (off != 0) {
        ASSERT_EQ(bytes::get_i32(b, 0), off) << "self_pos";
        ASSERT_EQ((off - 1030) % 1024, 0);
    }
    ++w.blocks;
    w.depth = std::max(w.depth, depth + 1);
    int used = bytes::get_i16(b, 4);
    ASSERT_LE(used, 1014);
    int32_t left = bytes::get_i32(b, 6);
    std::vector<std::pair<std::string, int32_t>> es;
    std::vector<int32_t> kids;
    for (int at = 0; at < used;) {
        const uint8_t* e = b + 10 + at;
        std::string key(reinterpret_cast<const char*>(e + 8));
        es.push_back({key, bytes::get_i32(e, 4)});
        kids.push_back(bytes::get_i32(e, 0));
        at += 9 + int(key.size());
        ASSERT_LE(at, used);
    }
    for (std::size_t i = 0; i + 1 < es.size(); ++i) ASSERT_LE(key_compare(es[i].first.c_str(), es[i + 1].first.c_str()), 0);
    for (auto& e : es) {
        if (low) {
            ASSERT_GE(key_compare(e.first.c_str(), low->c_str()), 0);
        }
        if (high) {
            ASSERT_LE(key_compare(e.first.c_str(), high->c_str()), 0);
        }
    }
    bool leaf = left == -1;
    for (int32_t k : kids) ASSERT_EQ(k == -1, leaf) << "a block is a leaf or not";
    if (!leaf) walk(file, left, depth + 1, w, low, es.empty() ? high : &es[0].first);
    for (std::size_t i = 0; i < es.size(); ++i) {
        w.keys.push_back(es[i]);
        if (!leaf) walk(file, kids[i], depth + 1, w, &es[i].first, i + 1 < es.size() ? &es[i + 1].first : high);
    }
}

Walked read_index(const std::string& file) {
    Walked w;
    EXPECT_GE(file.size(), 1030u);
    walk(file, 0, 0, w, nullptr, nullptr);
    return w;
}

int add(IndexHandle& h, const std::string& key, int32_t rec) {
    IndexEntry e;
    std::strcpy(e.key, key.c_str());
    e.record = rec;
    return index_add(e, h);
}

TEST(BTree, EmptyIndexAndOneEntry) {
    TempDir t;
    InDir in(t);
    IndexHandle h;
    EXPECT_EQ(index_create("E.BPL", h, false), 1);
    EXPECT_EQ(index_close(h), 1);
    std::string f = t.read("E.BPL");
    std::string want(1030, '\0');
    std::memset(&want[6], 0xFF, 4);
    std::memset(&want[1024], 0xFF, 4);
    want[1028] = 1;
    EXPECT_EQ(f, want);

    IndexHandle g;
    index_create("one.bpl", g, false);
    EXPECT_EQ(add(g, "ABC", 7), 1);
    EXPECT_EQ(add(g, "abc", 8), 0);  // equal ignoring case
    index_close(g);
    f = t.read("one.bpl");
    EXPECT_EQ(bytes::get_i16(reinterpret_cast<const uint8_t*>(f.data()), 4), 12);
    EXPECT_EQ(f.substr(10, 12), std::string("\xFF\xFF\xFF\xFF\x07\0\0\0ABC\0", 12));
    int32_t rec = 0;
    EXPECT_TRUE(index_find("ONE.BPL", "aBc", rec));
    EXPECT_EQ(rec, 7);
    EXPECT_FALSE(index_find("ONE.BPL", "abd", rec));
}

TEST(BTree, DuplicatesPlacement) {
    TempDir t;
    InDir in(t);
    IndexHandle h;
    index_create("d.bpl", h, true);
    add(h, "A", 1);
    add(h, "B", 2);
    add(h, "A", 3);
    add(h, "A", 4);
    index_close(h);
    Walked w = read_index(t.read("d.bpl"));
    std::vector<int32_t> recs;
    for (auto& k : w.keys) recs.push_back(k.second);
    EXPECT_EQ(recs, (std::vector<int32_t>{1, 4, 3, 2}));
}

TEST(BTree, FirstRootSplit) {
    // Keys in ascending order until the root splits. The middle entry that
    // goes up is the last one starting before half the used bytes plus 4.
    struct Case {
        const char* first;   // a first key of another length, or ""
        const char* format;  // the keys after it
        const char* middle;
    };
    const Case cases[] = {
        // 59 entries of 17 bytes, 1003 used: KEY00029 at 493, KEY00030 at 510.
        {"", "KEY%05d", "KEY00029"},
        // 23 bytes, then 61 of 16, 999 used: KEY0030 starts exactly at 503.
        {"AAAAAAAAAAAAAA", "KEY%04d", "KEY0029"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TempDir t;
        InDir in(t);
        IndexHandle h;
        index_create("s.bpl", h, false);
        int n = 0;
        if (*c.first) add(h, c.first, n++);
        char key[16];
        for (int i = 0; h.levels == 1; ++i) {
            std::snprintf(key, sizeof key, c.format, i);
            add(h, key, n++);
        }
        index_close(h);
        std::string f = t.read("s.bpl");
        ASSERT_EQ(f.size(), 1030u + 2 * 1024);
        const uint8_t* root = reinterpret_cast<const uint8_t*>(f.data());
        EXPECT_EQ(bytes::get_i16(root, 1028), 2);
        EXPECT_EQ(bytes::get_i32(root, 6), 2054);  // the lower half, allocated second
        int used = bytes::get_i16(root, 4);
        EXPECT_EQ(used, 9 + int(std::strlen(c.middle)));  // only the middle entry
        EXPECT_EQ(bytes::get_i32(root + 10, 0), 1030);  // the upper half, allocated first
        EXPECT_STREQ(reinterpret_cast<const char*>(root + 18), c.middle);
        Walked w = read_index(f);
        EXPECT_EQ(int(w.keys.size()), n);
        EXPECT_EQ(w.blocks, 3);
    }
}

TEST(BTree, DeepTreeThroughTheCache) {
    // Random keys of varied length into a tree several levels deep; the
    // 8-buffer cache is reused all the time, splits included. The reader
    // finds every key exactly once, in order.
    TempDir t;
    InDir in(t);
    std::mt19937 g(11);
    std::vector<std::string> keys;
    for (int i = 0; i < 60000; ++i) {
        int len = 1 + int(g() % 60);
        std::string k;
        for (int c = 0; c < len; ++c) k += char('a' + g() % 26);
        k += std::to_string(i);  // unique
        keys.push_back(k);
    }
    IndexHandle h;
    index_create("deep.bpl", h, false);
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(add(h, keys[i], int32_t(i)), 1);
    // A second index open at the same time shares the cache.
    IndexHandle h2;
    index_create("other.bpl", h2, true);
    for (int i = 0; i < 3000; ++i) add(h2, keys[std::size_t(i)], i);
    for (std::size_t i = 0; i < keys.size(); i += 7) ASSERT_EQ(add(h, keys[i], -1), 0);
    index_close(h2);
    index_close(h);
    Walked w = read_index(t.read("deep.bpl"));
    EXPECT_GE(w.depth, 3);
    ASSERT_EQ(w.keys.size(), keys.size());
    std::map<std::string, int32_t> seen;
    for (auto& k : w.keys) seen[k.first] = k.second;
    ASSERT_EQ(seen.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); i += 97) {
        EXPECT_EQ(seen[keys[i]], int32_t(i));
        int32_t rec;
        EXPECT_TRUE(index_find("deep.bpl", keys[i].c_str(), rec));
        EXPECT_EQ(rec, int32_t(i));
    }
    EXPECT_EQ(read_index(t.read("other.bpl")).keys.size(), 3000u);
}

TEST(BTree, BlocksBeyondTheResidentPartGiveTheSameFile) {
    // The same keys with the whole index in memory, with room for some
    // blocks and entries held back for their leaves (often full: every leaf
    // is then brought up to date), with a few blocks of it, and with none:
    // the files are the same byte for byte.
    TempDir t;
    InDir in(t);
    std::mt19937 g(5);
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) keys.push_back(std::to_string(g() % 5000) + "k" + std::to_string(i % 97));
    std::string first;
    for (std::size_t resident : {kResidentIndexBytes, std::size_t(64) << 10, std::size_t(40) << 10,
                                 std::size_t(kHeaderSize + 5 * kBlockSize), std::size_t(0)}) {
        IndexHandle h;
        h.resident_limit = resident;
        index_create("r.bpl", h, true);
        for (std::size_t i = 0; i < keys.size(); ++i) add(h, keys[i], int32_t(i));
        ASSERT_EQ(index_close(h), 1) << resident;
        std::string f = t.read("r.bpl");
        if (first.empty()) {
            first = f;
            ASSERT_GT(first.size(), std::size_t(kHeaderSize + 20 * kBlockSize));
        }
        EXPECT_TRUE(f == first) << resident;
    }
    EXPECT_EQ(read_index(first).keys.size(), keys.size());
}


TEST(IndexPrimary, KeysPerRecord) {
    TempDir t;
    InDir in(t);
    std::vector<node_record> nodes(4);
    nodes[0].name = "john smith";
    nodes[0].tove_address = "ABC123";
    nodes[0].echo_zone = 1, nodes[0].echo_net = 123, nodes[0].echo_node = 45;
    nodes[1].name = "ABCDEFGHIJKLMNOPQRSTUVWXYz";  // 26 characters, no terminator
    nodes[1].tove_address = "ABC123";           // the same address twice
    nodes[1].echo_zone = 0, nodes[1].echo_net = 5, nodes[1].echo_node = 6;
    nodes[2].name = "Net Zero";
    nodes[2].tove_address = "X9";
    nodes[2].echo_zone = 2, nodes[2].echo_net = 0, nodes[2].echo_node = 6;
    nodes[3].name = "Minus";
    nodes[3].tove_address = "M1";
    nodes[3].echo_zone = 2, nodes[3].echo_net = 40000, nodes[3].echo_node = 1;
    std::string file;
    for (auto& n : nodes) file += image(n);
    t.write("nodelist.dat", file + "partial");  // trailing bytes are not a record
    t.write("nodelist.BPL", "old index");
    EXPECT_TRUE(build_primary_index());
    Walked w = read_index(t.read("nodelist.BPL"));
    std::multimap<std::string, int32_t> keys;
    for (auto& k : w.keys) keys.emplace(k.first, k.second);
    EXPECT_EQ(keys.size(), 4u * 2 + 2u);  // address and name each, echo keys for 0 and 3
    EXPECT_EQ(keys.count("ABC123"), 2u);
    EXPECT_EQ(keys.find("JOHN SMITH")->second, 0);
    EXPECT_EQ(keys.find("123/45")->second, 0);
    EXPECT_EQ(keys.find("ABCDEFGHIJKLMNOPQRSTUVWXYZ")->second, 1);
    EXPECT_EQ(keys.count("5/6"), 0u);  // zone 0: no echo key
    EXPECT_EQ(keys.count("0/6"), 0u);  // net 0: none either
    EXPECT_EQ(keys.find("-25536/1")->second, 3);  // signed decimal
    int32_t rec;
    EXPECT_TRUE(index_find("NODELIST.BPL", "john SMITH", rec));
    EXPECT_EQ(rec, 0);
    EXPECT_EQ(t.list(), (std::vector<std::string>{"nodelist.BPL", "nodelist.dat"}));

    t.write("nodelist.dat", "");
    EXPECT_TRUE(build_primary_index());
    EXPECT_EQ(t.read("nodelist.BPL").size(), 1030u);
    ::unlink("nodelist.dat");
    EXPECT_FALSE(build_primary_index());
    EXPECT_EQ(t.read("nodelist.BPL").size(), 1030u);
}

// n records with names and addresses scattered by multiplying with primes;
// the products are taken in 64 bits, beyond the range of int at 30000.
std::string many_records(int n) {
    std::string file;
    for (int i = 0; i < n; ++i) {
        node_record r;
        r.name = "Sysop number " + std::to_string(int64_t{i} * 7919 % n);
        r.tove_address = "T" + std::to_string(int64_t{i} * 104729 % 1000003);
        r.echo_zone = 2;
        r.echo_net = uint16_t(100 + i / 200);
        r.echo_node = uint16_t(i % 200);
        file += image(r);
    }
    return file;
}

// The memory-limit test needs a fresh process, whose heap holds nothing
// freed by earlier tests: the test program starts itself again with
// TARN_LIMITED_INDEX set to the resident size, and before any test that
// copy builds Index / Primary in the current folder with its address space
// allowed to grow by 2 MB only. Its exit status: 0 when the index was made,
// else the failure's code.
class LimitedIndexBuild : public ::testing::Environment {
public:
    void SetUp() override {
        const char* resident = std::getenv("TARN_LIMITED_INDEX");
        if (!resident) return;
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (2 << 20);
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(99);
        int16_t why = 0;
        bool ok = build_primary_index(&why, std::strtoull(resident, nullptr, 10));
        ::_exit(ok ? 0 : why);
    }
};
const auto* const g_limited_index_build = ::testing::AddGlobalTestEnvironment(new LimitedIndexBuild);

[[maybe_unused]] int limited_index_build(std::size_t resident) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TARN_LIMITED_INDEX", std::to_string(resident).c_str(), 1);
        ::execl("/proc/self/exe", "tarnedit_test", "--gtest_filter=BTree.EmptyIndexAndOneEntry", static_cast<char*>(nullptr));
        ::_exit(98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(IndexPrimary, UnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // An index of about 2.6 MB built with 2 MB to spare: with a small
    // resident part it is made as usual; held whole in memory it fails
    // cleanly, the old index kept and no temporary file left.
    TempDir t;
    InDir in(t);
    t.write("nodelist.dat", many_records(30000));
    ASSERT_TRUE(build_primary_index());
    std::string whole = t.read("NODELIST.BPL");
    ASSERT_GT(whole.size(), 2500000u);
    t.write("NODELIST.BPL", "old index");
    EXPECT_EQ(limited_index_build(kHeaderSize + 256 * kBlockSize), 0);
    EXPECT_TRUE(t.read("NODELIST.BPL") == whole);
    t.write("NODELIST.BPL", "old index");
    EXPECT_EQ(limited_index_build(std::size_t(1) << 30), kErrNoMemory);
    EXPECT_EQ(t.read("NODELIST.BPL"), "old index");
    EXPECT_EQ(t.list(), (std::vector<std::string>{"NODELIST.BPL", "nodelist.dat"}));
#endif
}

TEST(NodelistMenu, IndexFailureIsToldInABox) {
    // Writes beyond 64 KB fail: neither index builder can make its index.
    // The direct call shows the status; through the menu the box tells it.
    std::string rezevavo_dat;
    for (int i = 0; i < 12000; ++i) rezevavo_dat += image(rezevavo{});
    struct Case {
        char key;
        const char *data, *index;
        std::string records;
        const char* says;
    };
    const Case cases[] = {
        {'p', "nodelist.dat", "NODELIST.BPL", many_records(3000), " NODELIST.BPL not written:"},
        {'s', "rezevavo.dat", "rezevavo.idx", rezevavo_dat, " rezevavo.idx not written:"},
    };
    for (const Case& c : cases) {
        TempDir t;
        t.write(c.data, c.records);
        t.write(c.index, "old index");
        InDir in(t);
        auto& con = screen::use_headless();
        while (win_top) win_close(win_top);
        static std::vector<std::string> box;
        box.clear();
        // While the box waits for its key, its corner stands at row 8, column 24.
        set_idle_hook([] {
            if (box.empty() && tarn::test::ch_at(8, 24) == 0xC9)
                for (int r = 8; r <= 18; ++r) box.push_back(tarn::test::row_text(r, 24, 54));
        });
        con.push({'i', c.key});
        con.push_at(con.now_ms + 1000, keys::kEnter);
        con.push_at(con.now_ms + 2000, keys::kEsc);
        rlimit old{}, small{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        small = old;
        small.rlim_cur = 64 * 1024;
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        int16_t status = 0;
        bool built = c.key == 'p' ? build_primary_index(&status, 0) : build_secondary_index(nullptr, &status);
        EXPECT_EQ(run(), 0);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        set_idle_hook(nullptr);
        EXPECT_FALSE(built) << c.index;
        EXPECT_NE(status, 0) << c.index;
        std::string shown;
        for (auto& l : box) shown += l + "\n";
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
        EXPECT_NE(shown.find(" the old index is kept."), std::string::npos) << shown;
        EXPECT_EQ(t.read(c.index), "old index");
        EXPECT_EQ(t.list().size(), 2u) << c.index;  // no temporary file left
    }
}

TEST(NodelistMenu, CompileAndIndexThroughTarnedit) {
    TempDir t;
    t.write("NODELIST.001",
            "Zone,1,Z,L,Zone_Sysop,1-1,300\r\nHost,100,H,L,Host_Sysop,1-2,300\r\n"
            ",5,N,L,Node_Sysop,1-3,300\r\n");
    node_record r;
    r.name = "Sysop";
    r.tove_address = "T1";
    t.write("nodelist.dat", image(r));
    InDir in(t);
    auto& con = screen::use_headless();
    while (win_top) win_close(win_top);
    static std::vector<uint8_t> during;
    during.clear();
    set_idle_hook(nullptr);
    // Nodelist / Compile Secondary, the name, Enter; a key ends the wait.
    con.push({'n', 'c'});
    con.push_text("nodelist.001");
    con.push({keys::kEnter, ' ', 'i', 'p', 'i', 's', keys::kEsc});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(con.exhausted, 0);
    EXPECT_EQ(t.read("rezevavo.dat").size(), 3u * 48);
    EXPECT_EQ(t.read("rezevavo.idx").size(), 3u * 6);
    // Made new, the index takes the name as the program spells it.
    EXPECT_EQ(read_index(t.read("NODELIST.BPL")).keys.size(), 2u);
}

}  // namespace
