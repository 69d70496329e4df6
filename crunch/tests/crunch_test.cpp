// crunch: round trips of every method over edge inputs, the format's concrete
// bit patterns, damaged streams, and the command line.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/tempdir.h"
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

TEST(Crunch, AStatedSizeBelowTheDataCutsItThere) {
    // The header's size ends the output wherever it falls: inside a long
    // match, among the window's flushes, within the last token's bytes.
    Bytes data = text(150000);
    for (std::size_t i = 70000; i < 70600; ++i) data[i] = 'z';
    for (int method : {3, 2, 0}) {
        const Bytes c = pack(data, method, 13);
        for (uint32_t size : {1u, 287u, 288u, 289u, 65535u, 65536u, 65825u, 70100u, 70500u, 149999u}) {
            Bytes cut = c;
            uint32_t word = uint32_t(method) << 30 | size;
            for (int i = 0; i < 4; ++i) cut[std::size_t(i)] = uint8_t(word >> (8 * i));
            Result r;
            Bytes u = unpack(cut, &r);
            EXPECT_EQ(r, Result::Ok) << method << " " << size;
            EXPECT_TRUE(u == Bytes(data.begin(), data.begin() + size)) << method << " " << size << ": " << u.size();
        }
    }
}

TEST(Crunch, BlocksOfOneSymbolAcrossTheWindow) {
    // Method-3 blocks whose code is one literal of no bits, past the end of
    // the window and of the 16-bit count, after a block of two codes of t
    // tokens (so that every bit alignment comes), and before another: the
    // bits buffered while none were taken must still be read right.
    for (int t = 1; t <= 8; ++t) {
        auto two_codes = [](BitWriter& w, const std::string& tokens) {
            w.put(16, uint32_t(tokens.size()));
            for (int i = 0; i < 286; ++i) w.put(i == 'h' || i == 'i' ? 5 : 1, i == 'h' || i == 'i' ? 16 : 0);
            w.put(1, 0);  // fixed distances
            for (char c : tokens) w.put(1, c == 'i');
        };
        const std::string head = std::string("hihihihi").substr(0, std::size_t(t)), tail = "hiih";
        const int runs = 3;
        Bytes want(head.begin(), head.end());
        for (int b = 0; b < runs; ++b) want.insert(want.end(), 65535, uint8_t('x' + b));
        want.insert(want.end(), tail.begin(), tail.end());
        VectorSink sink;
        {
            BitWriter w(sink);
            const uint32_t word = uint32_t(3) << 30 | uint32_t(want.size());
            for (int i = 0; i < 4; ++i) w.put(8, word >> (8 * i));
            w.put(1, 1);  // 13-bit dictionary
            two_codes(w, head);
            for (int b = 0; b < runs; ++b) {
                w.put(16, 65535);
                for (int i = 0; i < 3; ++i) w.put(5, 16);  // lengths 1, 1, 1: one symbol
                w.put(9, 'x' + uint32_t(b));
                w.put(1, 0);
            }
            two_codes(w, tail);
            w.put(7, 0);
        }
        Result r;
        Bytes out = unpack(sink.data, &r);
        EXPECT_EQ(r, Result::Ok) << t;
        EXPECT_TRUE(out == want) << t << ": " << out.size();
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

TEST(Crunch, DecodeTableReadsCodesOfEveryLength) {
    // Lengths 1-16 (those past the first table go by a second one), every
    // symbol coded and read back in a mixed order.
    std::vector<uint32_t> counts(286, 0);
    uint32_t a = 1, b = 1;
    for (int i = 0; i < 24; ++i) {
        counts[std::size_t(i)] = a;
        uint32_t t = a + b;
        a = b;
        b = t;
    }
    for (int i = 24; i < 286; ++i) counts[std::size_t(i)] = uint32_t(1 + i % 7);
    for (int limit : {16, 12}) {
        int only = -1;
        auto len = huffman_lengths(counts, limit, only);
        ASSERT_EQ(*std::max_element(len.begin(), len.end()), limit);
        auto code = canonical_codes(len);
        std::vector<int> order;
        for (int k = 0; k < 3 * 286; ++k) order.push_back((k * 97) % 286);
        VectorSink sink;
        {
            BitWriter w(sink);
            for (int s : order) w.put_code(len[std::size_t(s)], code[std::size_t(s)]);
            w.put(7, 0);
        }
        DecodeTable d;
        ASSERT_TRUE(d.build(len));
        MemorySource src(sink.data.data(), sink.data.size());
        BitReader r(src);
        for (int s : order) ASSERT_EQ(d.decode(r), s) << limit;
    }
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
                EXPECT_TRUE(r == Result::BadLengths || r == Result::Truncated) << m << " " << trial;
            }
        }
    }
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


// --- The match search --------------------------------------------------------------

// The token rule done the plain way: for every position the longest earlier
// string of the D - 1 positions before it, up to M bytes and the end of the
// data, the most recent among equally long ones (candidates walked newest
// first along chains of equal first three bytes); then a match is taken
// unless the next position has a longer one.
std::vector<Token> plain_tokens(const Bytes& d, int dict, int longest) {
    const uint32_t n = uint32_t(d.size());
    std::vector<int32_t> prev(n, -1);
    std::unordered_map<uint32_t, int32_t> head;
    std::vector<Token> best(n, Token{0, 0});
    for (uint32_t x = 0; x + 3 <= n; ++x) {
        uint32_t key = uint32_t(d[x]) << 16 | uint32_t(d[x + 1]) << 8 | d[x + 2];
        auto it = head.find(key);
        prev[x] = it == head.end() ? -1 : it->second;
        head[key] = int32_t(x);
        uint32_t limit = std::min<uint32_t>(uint32_t(longest), n - x);
        uint32_t top = 0;
        for (int32_t c = prev[x]; c >= 0 && x - uint32_t(c) <= uint32_t(dict - 1); c = prev[uint32_t(c)]) {
            uint32_t l = 0;
            while (l < limit && d[uint32_t(c) + l] == d[x + l]) ++l;
            if (l > top) {
                top = l;
                best[x] = Token{uint16_t(l), uint16_t(x - uint32_t(c) - 1)};
                if (l == limit) break;
            }
        }
    }
    std::vector<Token> out;
    for (uint32_t x = 0; x < n;) {
        int len = best[x].symbol, next = x + 1 < n ? best[x + 1].symbol : 0;
        if (len < 3 || next > len) {
            out.push_back(Token{d[x], 0});
            ++x;
        } else {
            out.push_back(Token{uint16_t(len + 253), best[x].dist});
            x += uint32_t(len);
        }
    }
    return out;
}

std::vector<Token> found_tokens(const Bytes& d, int method, int dictbits, int threads) {
    MemorySource s(d.data(), d.size());
    std::vector<Token> t;
    EXPECT_EQ(tokens(s, uint32_t(d.size()), method, dictbits, threads, t), Result::Ok);
    return t;
}

Bytes file_bytes(const std::string& p, std::size_t most) {
    std::ifstream f(p, std::ios::binary);
    Bytes v(std::istreambuf_iterator<char>(f), {});
    if (v.size() > most) v.resize(most);
    return v;
}

TEST(CrunchSearch, TokensAreThoseOfThePlainSearch) {
    std::vector<Input> cases = {
        {"run", Bytes(20000, 'a')},
        {"runs of zeros", [] {
             // Runs of many lengths between short marks: every run tail is a
             // new string below all the earlier runs.
             std::mt19937 g(11);
             Bytes v;
             while (v.size() < 16000) {
                 v.insert(v.end(), std::size_t(g() % 400), uint8_t(0));
                 v.push_back(uint8_t(1 + g() % 3));
             }
             return v;
         }()},
        {"period 7", [] {
             Bytes v;
             for (int i = 0; i < 30000; ++i) v.push_back(uint8_t("abcdefg"[i % 7]));
             return v;
         }()},
        {"period 3000", [] {
             Bytes r = random_bytes(3000, 12), v;
             for (int i = 0; i < 10; ++i) v.insert(v.end(), r.begin(), r.end());
             return v;
         }()},
        {"random", random_bytes(30000, 13)},
        {"runs D - 1 back", [] {
             // Runs of four 'a' whose only source lies exactly D - 1 bytes
             // back: 4095 for the 4K window, then 8191 for the 8K one.
             std::mt19937 g(14);
             Bytes v(12300);
             for (auto& b : v) b = uint8_t('e' + g() % 20);
             for (auto [at, after] : {std::pair{0, 'b'}, std::pair{4095, 'c'}, std::pair{4095 + 8191, 'd'}}) {
                 std::fill_n(v.begin() + at, 4, uint8_t('a'));
                 v[std::size_t(at + 4)] = uint8_t(after);
             }
             return v;
         }()},
        {"text", text(24000)},
    };
    for (const Input& in : cases) {
        for (auto [method, dictbits] : {std::pair{0, 12}, std::pair{3, 13}}) {
            int dict = 1 << dictbits, longest = method == 0 ? 60 : 256;
            std::vector<Token> want = plain_tokens(in.data, dict, longest);
            for (int threads : {1, 3}) {
                std::vector<Token> got = found_tokens(in.data, method, dictbits, threads);
                EXPECT_TRUE(got == want) << in.name << " method " << method << ", " << threads << " threads";
            }
        }
    }
}

// The files of the corpus: the tokens of its beginning are those of the
// plain search, and the tokens of the whole file are the same for one
// thread and for several.
TEST(CrunchSearch, CorpusFiles) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(CRUNCH_CORPUS, ec))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path().string());
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CRUNCH_CORPUS;
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        Bytes whole = file_bytes(f, std::size_t(1) << 30);
        Bytes start = file_bytes(f, 48 * 1024);
        for (auto [method, dictbits] : {std::pair{0, 12}, std::pair{3, 13}}) {
            int dict = 1 << dictbits, longest = method == 0 ? 60 : 256;
            EXPECT_TRUE(found_tokens(start, method, dictbits, 1) == plain_tokens(start, dict, longest))
                << f << " method " << method;
            EXPECT_TRUE(found_tokens(whole, method, dictbits, 1) == found_tokens(whole, method, dictbits, 6))
                << f << " method " << method;
        }
    }
}

TEST(CrunchSearch, SameOutputForAnyNumberOfThreads) {
    // Big enough for several chunks of several stretches each.
    Bytes v = text(1200000);
    Bytes r = random_bytes(300000, 21);
    v.insert(v.begin() + 500000, r.begin(), r.end());
    v.insert(v.begin() + 1100000, 400000, uint8_t('z'));
    for (int method : {2, 3}) {
        MemorySource s1(v.data(), v.size());
        VectorSink one;
        ASSERT_EQ(compress(s1, uint32_t(v.size()), one, method, 13, 1), Result::Ok);
        for (int threads : {2, 5, 16}) {
            MemorySource s(v.data(), v.size());
            VectorSink many;
            ASSERT_EQ(compress(s, uint32_t(v.size()), many, method, 13, threads), Result::Ok);
            EXPECT_TRUE(many.data == one.data) << method << ", " << threads << " threads";
        }
        EXPECT_TRUE(unpack(one.data) == v) << method;
    }
}

// --- Failures that must leave the files as they were -------------------------------

struct Outcome {
    int status;
    std::string err;
};

Outcome crunch_cli(const std::string& args, const tarn::test::TempDir& dir) {
    std::string cmd = std::string(CRUNCH_BIN) + " " + args + " 2>" + (dir / "stderr");
    int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, dir.read("stderr")};
}

// Names in the folder other than the ones given: no temporary file is left.
std::vector<std::string> strays(const tarn::test::TempDir& dir, std::vector<std::string> known) {
    known.push_back("stderr");
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

TEST(CrunchFiles, NeverTheInputAsOutput) {
    tarn::test::TempDir dir;
    Bytes data = text(5000);
    std::string plain(data.begin(), data.end());
    dir.write("f", plain);
    dir.mkdir("sub");
    ASSERT_EQ(crunch_cli("ES " + (dir / "f") + " " + (dir / "f.cr"), dir).status, 0);
    std::string packed = dir.read("f.cr");
    ASSERT_EQ(::link((dir / "f").c_str(), (dir / "f.link").c_str()), 0);
    ASSERT_EQ(::symlink("f", (dir / "f.sym").c_str()), 0);
    const std::string cases[] = {
        "E " + (dir / "f") + " " + (dir / "f"),
        "E " + (dir / "f") + " " + (dir / "sub/../f"),
        "EF " + (dir / "f") + " " + (dir / "f.link"),
        "ED " + (dir / "f.sym") + " " + (dir / "f"),
        "D " + (dir / "f.cr") + " " + (dir / "f.cr"),
    };
    for (const std::string& args : cases) {
        Outcome o = crunch_cli(args, dir);
        EXPECT_EQ(o.status, 1) << args;
        EXPECT_NE(o.err.find("same file"), std::string::npos) << args;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << args;
        EXPECT_EQ(dir.read("f"), plain) << args;
        EXPECT_EQ(dir.read("f.cr"), packed) << args;
    }
    EXPECT_TRUE(strays(dir, {"f", "f.cr", "f.link", "f.sym", "sub"}).empty());
    // Replacing an output keeps its mode.
    dir.write("old", "old contents");
    ::chmod((dir / "old").c_str(), 0640);
    ASSERT_EQ(crunch_cli("D " + (dir / "f.cr") + " " + (dir / "old"), dir).status, 0);
    EXPECT_EQ(dir.read("old"), plain);
    struct stat st {};
    ::stat((dir / "old").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A name for an open descriptor is written through, not replaced.
    ASSERT_EQ(crunch_cli("D " + (dir / "f.cr") + " /dev/stdout >" + (dir / "piped"), dir).status, 0);
    EXPECT_EQ(dir.read("piped"), plain);
}

TEST(CrunchFiles, ExpansionStopsWhereTheDataStops) {
    // Cut streams of every method: each needs bits it does not have.
    Bytes base = text(20000);
    for (int m = 0; m < 4; ++m) {
        Bytes good = pack(base, m, 13);
        for (std::size_t keep : {std::size_t(2), good.size() / 2, good.size() - 2}) {
            Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(keep));
            Result r;
            unpack(cut, &r);
            EXPECT_TRUE(r == Result::Truncated || (keep < 5 && r == Result::BadLengths)) << m << " " << keep;
        }
    }
    // A header that claims far more than its few bits can give.
    Bytes lie = {0xFF, 0xFF, 0xFF, 0x3F, 0x00};
    Result r;
    EXPECT_LE(unpack(lie, &r).size(), 64u);
    EXPECT_EQ(r, Result::Truncated);

    // From the command line: status 2, one line, the old output kept, no
    // file left behind.
    tarn::test::TempDir dir;
    dir.write("lie", std::string(lie.begin(), lie.end()));
    dir.write("plain", std::string(20000, 'x') + "some text that is no compressed stream\n");
    Bytes cut = pack(base, 1, 13);
    cut.resize(cut.size() / 2);
    dir.write("cut", std::string(cut.begin(), cut.end()));
    dir.write("out", "kept");
    for (const char* name : {"lie", "plain", "cut"}) {
        Outcome o = crunch_cli(std::string("D ") + (dir / name) + " " + (dir / "out"), dir);
        EXPECT_EQ(o.status, 2) << name;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << name << ": " << o.err;
        EXPECT_EQ(dir.read("out"), "kept") << name;
        Outcome fresh = crunch_cli(std::string("D ") + (dir / name) + " " + (dir / "new"), dir);
        EXPECT_EQ(fresh.status, 2) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "new")) << name;
    }
    EXPECT_TRUE(strays(dir, {"lie", "plain", "cut", "out"}).empty());
}

TEST(CrunchFiles, CompressionOfAnInputShorterThanItsSize) {
    // The source gives out before the size the header will hold.
    Bytes data = text(100000);
    for (int m = 0; m < 4; ++m) {
        MemorySource s(data.data(), 60000);
        VectorSink o;
        EXPECT_EQ(compress(s, uint32_t(data.size()), o, m, 13, 2), Result::ShortInput) << m;
    }
    // A pipe has no size to put in the header: refused with a word.
    tarn::test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string cmd = "(printf 'abc' > " + (dir / "fifo") + " &) ; ";
    std::string args = "E " + (dir / "fifo") + " " + (dir / "out");
    int rc = std::system((cmd + std::string(CRUNCH_BIN) + " " + args + " 2>" + (dir / "stderr")).c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    EXPECT_FALSE(dir.read("stderr").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(CrunchFiles, AFailedWriteKeepsTheOldOutput) {
    // Files may not grow past 8 KB: the expansion fails part way.
    tarn::test::TempDir dir;
    Bytes data = text(100000);
    Bytes packed = pack(data, 3, 13);
    dir.write("in.cr", std::string(packed.begin(), packed.end()));
    dir.write("out", "kept");
    Outcome o = crunch_cli("D " + (dir / "in.cr") + " " + (dir / "out"), dir);
    ASSERT_EQ(o.status, 0);
    dir.write("out", "kept");
    // The signal of the limit is crunch's own to ignore.
    std::string cmd = "sh -c \"trap - XFSZ; ulimit -f 16; exec " + std::string(CRUNCH_BIN) + " D " +
                      (dir / "in.cr") + " " + (dir / "out") + "\" 2>" + (dir / "stderr");
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
    std::string err = dir.read("stderr");
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(dir.read("out"), "kept");
    EXPECT_TRUE(strays(dir, {"in.cr", "out"}).empty());
}

// Files that cannot be opened keep status 0 but are told; a dead run's
// temporary beside the output is removed and told.
TEST(CrunchFiles, FailuresToOpenAreToldAndLeftoversSwept) {
    tarn::test::TempDir dir;
    dir.write("in", "data");
    Outcome o = crunch_cli("E " + (dir / "missing") + " " + (dir / "out"), dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("missing: cannot open"), std::string::npos) << o.err;
    dir.mkdir("folder");
    o = crunch_cli("E " + (dir / "in") + " " + (dir / "folder"), dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("folder: cannot open"), std::string::npos) << o.err;
    dir.write(".crunch-999999999-abcdef", "half");
    dir.write(".crunch-1-abcdef", "a live process's (pid 1)");
    o = crunch_cli("E " + (dir / "in") + " " + (dir / "out"), dir);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find(".crunch-999999999-abcdef, left by a run cut short"), std::string::npos) << o.err;
    EXPECT_EQ(strays(dir, {"in", "out", "folder", ".crunch-1-abcdef"}), std::vector<std::string>{});
}

TEST(CrunchFiles, AnInputThatShrinksWhileRead) {
    // A large sparse file, cut to 1 MB once the run has begun: the header
    // would promise bytes that never came.
    tarn::test::TempDir dir;
    std::string in = dir / "in", out = dir / "out";
    dir.write("in", "");
    ASSERT_EQ(::truncate(in.c_str(), 300L << 20), 0);
    dir.write("out", "kept");
    std::string script = "CRUNCH_THREADS=1 " + std::string(CRUNCH_BIN) + " E " + in + " " + out + " 2>" +
                         (dir / "stderr") + " & pid=$!; i=0; while [ $i -lt 1000 ] && ! ls " + dir.path() +
                         "/.crunch-* >/dev/null 2>&1; do sleep 0.005; i=$((i + 1)); done; truncate -s 1M " + in +
                         "; wait $pid";
    int rc = std::system(("sh -c '" + script + "'").c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
    std::string err = dir.read("stderr");
    EXPECT_NE(err.find("ended before its stated size"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(dir.read("out"), "kept");
    EXPECT_TRUE(strays(dir, {"in", "out"}).empty());
}

TEST(CrunchFiles, OneThreadOrManyFromTheCommandLine) {
    tarn::test::TempDir dir;
    Bytes v = text(1500000);
    Bytes r = random_bytes(200000, 31);
    v.insert(v.begin() + 700000, r.begin(), r.end());
    dir.write("in", std::string(v.begin(), v.end()));
    for (const char* cmd : {"E", "ED", "ES"}) {
        ASSERT_EQ(crunch_cli(std::string(cmd) + " " + (dir / "in") + " " + (dir / "dflt"), dir).status, 0);
        std::string one = "CRUNCH_THREADS=1 " + std::string(CRUNCH_BIN) + " " + cmd + " " + (dir / "in") + " " +
                          (dir / "one");
        std::string eight = "CRUNCH_THREADS=8 " + std::string(CRUNCH_BIN) + " " + cmd + " " + (dir / "in") + " " +
                            (dir / "eight");
        ASSERT_EQ(std::system(one.c_str()), 0);
        ASSERT_EQ(std::system(eight.c_str()), 0);
        EXPECT_TRUE(dir.read("one") == dir.read("dflt")) << cmd;
        EXPECT_TRUE(dir.read("eight") == dir.read("dflt")) << cmd;
    }
}

}  // namespace
