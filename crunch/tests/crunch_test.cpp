// crunch: round trips of every method over edge inputs, the format's concrete
// bit patterns, damaged streams, and the command line.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec.h"
#include "huffman.h"

using namespace crunch;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes& in, int method, int dictbits) {
    MemorySource s(in.data(), in.size());
    VectorSink o;
    EXPECT_EQ(compress(s, uint32_t(in.size()), o, method, dictbits), Result::Ok);
    return o.data;
}

Bytes unpack(const Bytes& in, Result* r = nullptr) {
    MemorySource s(in.data(), in.size());
    VectorSink o;
    Result x = expand(s, o);
    if (r) *r = x;
    return o.data;
}

Bytes text(std::size_t n) {
    static const std::string words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ",
                                        "lazy ", "dog ", "and ", "runs\n", "away, ", "again. "};
    std::mt19937 g(7);
    Bytes v;
    while (v.size() < n) {
        const std::string& w = words[g() % 12];
        v.insert(v.end(), w.begin(), w.end());
    }
    v.resize(n);
    return v;
}

Bytes random_bytes(std::size_t n, uint32_t seed) {
    std::mt19937 g(seed);
    Bytes v(n);
    for (auto& b : v) b = uint8_t(g());
    return v;
}

struct Input {
    const char* name;
    Bytes data;
};

std::vector<Input> inputs() {
    Bytes skewed = random_bytes(300000, 3);
    for (auto& b : skewed) b = uint8_t(b % 3 == 0 ? b : 'e');
    return {
        {"empty", {}},
        {"one byte", {'a'}},
        {"1000 equal", Bytes(1000, 'a')},
        {"random", random_bytes(50000, 1)},
        {"text", text(100000)},
        {"2D of 4096", text(8192)},
        {"2D of 8192", text(16384)},
        {"2D plus one", text(16385)},
        // Several method-3 blocks and several symbol-tree rebuilds at 8000h.
        {"large mixed", [] {
             Bytes v = text(400000);
             Bytes r = random_bytes(100000, 2);
             v.insert(v.begin() + 200000, r.begin(), r.end());
             return v;
         }()},
        {"skewed", skewed},
        {"long runs", [] {
             Bytes v;
             for (int i = 0; i < 40; ++i) v.insert(v.end(), std::size_t(100 + 37 * i), uint8_t('A' + i % 5));
             return v;
         }()},
    };
}

TEST(Crunch, RoundTripEveryCommand) {
    const std::pair<int, int> commands[] = {{0, 12}, {1, 13}, {1, 12}, {2, 13}, {2, 12}, {3, 13}, {3, 12}};
    for (const Input& in : inputs()) {
        for (auto [method, dictbits] : commands) {
            Bytes c = pack(in.data, method, dictbits);
            Result r;
            Bytes u = unpack(c, &r);
            EXPECT_EQ(r, Result::Ok) << in.name << " method " << method << "/" << dictbits;
            EXPECT_TRUE(u == in.data) << in.name << " method " << method << "/" << dictbits << ": "
                                      << u.size() << " of " << in.data.size();
        }
    }
}

TEST(Crunch, HeaderAndEmptyFiles) {
    // Method in the top two bits, size below.
    Bytes c = pack(Bytes(5, 'x'), 2, 13);
    EXPECT_EQ(c[0], 5);
    EXPECT_EQ(c[3] >> 6, 2);
    EXPECT_EQ(pack({}, 0, 12), (Bytes{0, 0, 0, 0x00}));
    EXPECT_EQ(pack({}, 1, 13), (Bytes{0, 0, 0, 0x40, 0x80}));  // the flag, then padding
    EXPECT_EQ(pack({}, 2, 12), (Bytes{0, 0, 0, 0x80, 0x00}));
    // Method 3: flag, empty block (count 0, single symbol 0, fixed distances).
    // 1 + 16 + 15 + 9 + 1 = 42 bits: 1 0000000000000000 100001000010000 000000000 0
    EXPECT_EQ(pack({}, 3, 13), (Bytes{0, 0, 0, 0xC0, 0x80, 0x00, 0x42, 0x10, 0x00, 0x00}));
    for (int m = 0; m < 4; ++m) EXPECT_TRUE(unpack(pack({}, m, 13)).empty());
    // Method 0 ignores the dictionary choice: no flag bit.
    EXPECT_EQ(pack({'a'}, 0, 13), pack({'a'}, 0, 12));
}

TEST(Crunch, OneLiteralInMethod3IsASingleSymbolBlock) {
    // Flag 1; the last block holds the token: count 1, three 5-bit 16s,
    // 9 bits 'a', choice 0, the token with no bits; padding.
    std::string bits = "1" "0000000000000001" "100001000010000" "001100001" "0";
    Bytes want = {1, 0, 0, 0xC0};
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::string byte = bits.substr(i, 8);
        if (byte.size() < 8) break;  // the last partial byte is the padding's
        want.push_back(uint8_t(std::stoi(byte, nullptr, 2)));
    }
    if (bits.size() % 8) {
        std::string last = bits.substr(bits.size() / 8 * 8);
        last.resize(8, '0');
        want.push_back(uint8_t(std::stoi(last, nullptr, 2)));
    }
    EXPECT_EQ(pack({'a'}, 3, 13), want);
}

TEST(Crunch, AdaptiveModelFacts) {
    for (int n : {314, 286}) {
        AdaptiveModel m;
        m.start(n, n == 314 ? 60 : 256, false, 4096);
        int nine = 0;
        for (int s = 0; s < n; ++s) {
            int l = m.code_length(s);
            EXPECT_TRUE(l == 8 || l == 9) << s;
            nine += l == 9;
        }
        EXPECT_EQ(nine, 2 * (n - 256));
        EXPECT_EQ(m.root_weight(), n);
    }
    // Method 2: the first distance costs 6 bits only. Literal 'a' then a
    // match: compare against the same stream with a different distance.
    AdaptiveModel m;
    m.start(286, 256, true, 8192);
    VectorSink s1;
    {
        BitWriter w(s1);
        m.encode_distance(w, 5, 0);
        w.put(2, 0);  // complete the byte
        w.flush_bytes();
    }
    EXPECT_EQ(s1.data, (Bytes{5 << 2}));
}

TEST(Crunch, RebuildAtTheSameSymbolBothWays) {
    // Far more than 32 768 symbols: the trees halve their weights several
    // times; the round trip shows both sides rebuilt at the same symbol.
    Bytes v = random_bytes(200000, 9);
    for (auto& b : v) b = uint8_t(b & 0x0F);
    for (int m = 0; m < 3; ++m) EXPECT_TRUE(unpack(pack(v, m, 13)) == v) << m;
}

TEST(Crunch, FixedDistanceTables) {
    auto c = fixed_lengths(kTableC, 128);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c[1], 4);
    EXPECT_EQ(c[2], 4);
    EXPECT_EQ(c[3], 5);
    EXPECT_EQ(c[127], 9);
    for (uint8_t l : c) EXPECT_NE(l, 3);
    auto a = fixed_lengths(kTableA, 64);
    EXPECT_EQ((std::vector<int>{a[0], a[1], a[3], a[4], a[11], a[12], a[24], a[48], a[63]}),
              (std::vector<int>{3, 4, 4, 5, 5, 6, 7, 8, 8}));
    auto b = fixed_lengths(kTableB, 64);
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[4], b[7], b[17], b[34]}),
              (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    for (auto* t : {&a, &b, &c}) {
        DecodeTable d;
        EXPECT_TRUE(d.build(*t));
    }
    DecodeTable d;
    EXPECT_FALSE(d.build({1, 2}));        // incomplete
    EXPECT_FALSE(d.build({1, 1, 1}));     // over-full
    EXPECT_TRUE(d.build({1, 2, 3, 3}));
}

TEST(Crunch, HuffmanLengthsStayWithinTheLimit) {
    // Fibonacci counts make a deep tree; the limit folds it into 16 bits
    // (15 for distances) and the code stays complete.
    std::vector<uint32_t> counts(286, 0);
    uint32_t a = 1, b = 1;
    for (int i = 0; i < 30; ++i) {
        counts[std::size_t(i)] = a;
        uint32_t t = a + b;
        a = b;
        b = t;
    }
    for (int limit : {16, 15, 9}) {
        int only = -1;
        auto len = huffman_lengths(counts, limit, only);
        ASSERT_EQ(len.size(), 286u);
        uint32_t space = 0;
        for (uint8_t l : len) {
            EXPECT_LE(l, limit);
            if (l) space += 1u << (16 - l);
        }
        EXPECT_EQ(space, 1u << 16);
        EXPECT_LE(len[29], len[0]);  // the most frequent stays shortest
    }
    int only = -1;
    std::vector<uint32_t> one(64, 0);
    one[5] = 3;
    EXPECT_TRUE(huffman_lengths(one, 15, only).empty());
    EXPECT_EQ(only, 5);
    EXPECT_TRUE(huffman_lengths(std::vector<uint32_t>(64, 0), 15, only).empty());
    EXPECT_EQ(only, 0);
}

TEST(Crunch, DamagedStreamsStayInBounds) {
    // Wrong output is allowed; reading or writing outside a buffer is not
    // (the sanitizer build checks that), and the size is kept.
    Bytes base = text(20000);
    std::mt19937 g(5);
    for (int m = 0; m < 4; ++m) {
        Bytes good = pack(base, m, 13);
        for (int trial = 0; trial < 60; ++trial) {
            Bytes bad = good;
            int kind = trial % 3;
            if (kind == 0) {
                for (int k = 0; k < 4; ++k) bad[4 + g() % (bad.size() - 4)] ^= uint8_t(1 << (g() % 8));
            } else if (kind == 1) {
                bad.resize(4 + g() % (bad.size() - 4));
            } else {
                for (std::size_t i = 4; i < bad.size(); ++i) bad[i] = uint8_t(g());
            }
            Result r;
            Bytes out = unpack(bad, &r);
            if (r == Result::Ok) {
                EXPECT_EQ(out.size(), base.size()) << m << " " << trial;
            } else {
                EXPECT_EQ(r, Result::BadLengths);
            }
        }
    }
    // A header that lies about the size: garbage, but of the stated size.
    Bytes lie = pack(Bytes(100, 'q'), 1, 13);
    lie[0] = 0x10;
    lie[1] = 0x27;  // 10 000 bytes
    EXPECT_EQ(unpack(lie).size(), 10000u);
    // A method 3 stream whose lengths are all zero stops with an error.
    Bytes zeros = {0x10, 0, 0, 0xC0, 0x80, 0x00, 0x40, 0, 0, 0, 0, 0};
    Result r;
    unpack(zeros, &r);
    EXPECT_EQ(r, Result::BadLengths);
}

std::string run(const std::string& args) {
    std::string cmd = std::string(CRUNCH_BIN) + " " + args + "; echo $?";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

TEST(Crunch, CommandLine) {
    std::string dir = ::testing::TempDir();
    std::string in = dir + "/crunch_in.txt", out = dir + "/crunch_out", back = dir + "/crunch_back";
    Bytes data = text(30000);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    auto read = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    };
    for (const char* cmd : {"E", "e", "EF", "ef4", "ED", "Ed4", "ES", "es4", "EX"}) {
        EXPECT_EQ(run(std::string(cmd) + " " + in + " " + out), "0\n") << cmd;
        EXPECT_EQ(run("D " + out + " " + back), "0\n") << cmd;
        EXPECT_TRUE(read(back) == data) << cmd;
        std::string c = cmd;
        int method = c.size() < 2 ? 0 : (c[1] == 'F' || c[1] == 'f') ? 1 : (c[1] == 'D' || c[1] == 'd') ? 2
                                      : (c[1] == 'S' || c[1] == 's') ? 3 : 0;
        Bytes packed = read(out);
        EXPECT_EQ(packed[3] >> 6, method) << cmd;
        if (method > 0) {
            EXPECT_EQ(packed[4] >> 7, c.size() == 3 ? 0 : 1) << cmd;
        }
    }
    std::remove(out.c_str());
    // Error paths: exit 0, nothing written.
    for (const std::string& args : {std::string("X ") + in + " " + out, std::string("E"),
                                    std::string("E ") + in, std::string("E /nonexistent/x ") + out,
                                    std::string("E ") + in + " /nonexistent/dir/out"}) {
        EXPECT_EQ(run(args), "0\n") << args;
        EXPECT_FALSE(std::ifstream(out).good()) << args;
    }
}

}  // namespace
