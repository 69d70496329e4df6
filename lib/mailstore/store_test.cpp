#include "mailstore/store.h"
#include "mailstore/nodelists.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <vector>

#include "support/tempdir.h"

using namespace tarn;
using tarn::test::TempDir;

namespace {

std::string dir_of(const TempDir& t) { return t.path() + "\\"; }

TEST(Store, Numbering) {
    struct Case {
        std::vector<std::string> files;
        int highest, next;
    };
    const Case cases[] = {
        {{}, 0, 1},
        {{"3.HTM", "10.HTM"}, 10, 11},
        {{"README.HTM"}, 0, 1},
        {{"2.htm", "README.HTM"}, 2, 3},
        {{"5.HTM", "7.###"}, 5, 6},  // a held message is not seen
        {{"12.HTM", "99.TXT", "abc12.HTM"}, 12, 13},
        {{"4.HTM", "007.HTM", "12A.HTM", "0.HTM", "00.HTM"}, 4, 5},  // not the store's names
        {{"99999999.HTM"}, 99999999, 100000000},
    };
    for (const auto& c : cases) {
        TempDir t;
        for (auto& f : c.files) t.write(f, std::string(156, '\0'));
        std::string d = dir_of(t);
        EXPECT_EQ(store::highest(d), c.highest) << c.files.size();
        EXPECT_EQ(store::find(d), c.next) << c.files.size();
    }
}

TEST(Store, NameNumber) {
    struct Case {
        const char* name;
        const char* ext;
        int number;
    };
    const Case cases[] = {
        {"12.HTM", "HTM", 12},  {"12.htm", "HTM", 12},    {"99999999.HTM", "HTM", 99999999},
        {"7.###", "###", 7},    {"7.HTM", "###", 0},      {"007.HTM", "HTM", 0},
        {"0.HTM", "HTM", 0},    {"1A.HTM", "HTM", 0},     {"README.HTM", "HTM", 0},
        {"12.HTML", "HTM", 0},  {"12", "HTM", 0},         {".HTM", "HTM", 0},
        {"123456789.HTM", "HTM", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(store::name_number(c.name, c.ext), c.number) << c.name;
}

TEST(Store, WalkSkipsGaps) {
    TempDir t;
    t.write("3.HTM", "");
    t.write("10.htm", "");
    std::vector<int> seen;
    store::walk(dir_of(t), store::highest(dir_of(t)), [&](int n, const std::string&) {
        seen.push_back(n);
    });
    EXPECT_EQ(seen, (std::vector<int>{3, 10}));
}

TEST(Store, CreateReadRewrite) {
    TempDir t;
    std::string d = dir_of(t);
    hdr h;
    h.to_name = "Sysop";
    h.from_name = "Fred";
    h.subject = "Hello";
    h.dest_addr = "ABC";
    h.attr = kAttrCrash;
    int n = 0;
    std::string path;
    ASSERT_EQ(store::create_message(d, h, n, path), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(t.list(), std::vector<std::string>{"1.HTM"});
    ASSERT_EQ(store::append_text(path, "line one\nline two\n"), 0);
    std::string file = t.read("1.HTM");
    ASSERT_EQ(file.size(), 156u + 20u);
    EXPECT_EQ(file.substr(156), "line one\r\nline two\r\n");

    hdr r;
    ASSERT_EQ(store::read_header(path, r), 0);
    EXPECT_EQ(r.subject, "Hello");
    EXPECT_EQ(r.attr, kAttrCrash);
    r.dest_addr = "XYZ";
    ASSERT_EQ(store::rewrite_header(path, r), 0);
    EXPECT_EQ(t.read("1.HTM").substr(156), "line one\r\nline two\r\n");
    hdr again;
    store::read_header(d + "1.htm", again);
    EXPECT_EQ(again.dest_addr, "XYZ");
    EXPECT_NE(store::rewrite_header(d + "2.HTM", r), 0);
}

TEST(Store, ShortHeaderReadKeepsCallersBytes) {
    TempDir t;
    t.write("4.HTM", std::string("Bob\0", 4));
    hdr h;
    h.to_name = "Previous name";
    h.subject = "kept";
    h.attr = 0x0102;
    ASSERT_EQ(store::read_header(dir_of(t) + "4.HTM", h), 0);
    EXPECT_EQ(h.to_name, "Bob");  // the four bytes read
    EXPECT_EQ(h.subject, "kept");
    EXPECT_EQ(h.attr, 0x0102);
    // A 156-byte file is a complete message with empty text.
    t.write("5.HTM", std::string(156, '\0'));
    hdr e;
    EXPECT_EQ(store::read_header(dir_of(t) + "5.HTM", e), 0);
    EXPECT_EQ(e.to_name, "");
}

TEST(Store, ExclusiveCreationNeverOverwrites) {
    TempDir t;
    std::string d = dir_of(t);
    t.write("1.HTM", "first");
    // Another program created 2.htm after our scan said 2 was free.
    t.write("2.htm", "other program");
    hdr h;
    h.subject = "mine";
    int n = 0;
    std::string path;
    ASSERT_EQ(store::create_message_from(d, 2, h, n, path), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(path, d + "3.HTM");
    EXPECT_EQ(t.read("2.htm"), "other program");
    EXPECT_EQ(t.read("3.HTM").size(), 156u);
    // A held 7.### does not stop number 7 being given out.
    t.write("7.###", "held");
    ASSERT_EQ(store::create_message_from(d, 7, h, n, path), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(t.read("7.###"), "held");
    // No number above 99999999 is given out, however the search starts.
    t.write("99999999.HTM", "last");
    EXPECT_EQ(store::create_message_from(d, 99999999, h, n, path), store::kErrNoNumber);
    EXPECT_EQ(store::create_message_from(d, 100000000, h, n, path), store::kErrNoNumber);
    EXPECT_EQ(store::create_message(d, h, n, path), store::kErrNoNumber);
    EXPECT_EQ(t.read("99999999.HTM"), "last");
    ASSERT_EQ(store::create_message_from(d, 99999998, h, n, path), 0);
    EXPECT_EQ(n, 99999998);
    // A directory that does not exist is an error, not a loop.
    EXPECT_NE(store::create_message(t.path() + "/missing\\", h, n, path), 0);
}

TEST(Store, AppendIsWholeOrNothing) {
    TempDir t;
    std::string d = dir_of(t);
    t.write("1.HTM", std::string(500, 'x'));
    // A file size limit three bytes past the message: the text stops there.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 503;
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int16_t st = store::append_text(d + "1.HTM", "line\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(st, 0);
    EXPECT_EQ(t.read("1.HTM"), std::string(500, 'x'));
    // A missing file is not created.
    EXPECT_NE(store::append_text(d + "2.HTM", "x"), 0);
    EXPECT_FALSE(t.exists("2.HTM"));
}

}  // namespace

// A sender's FidoNet address: the first nodelist.dat record (in the file's
// order) whose TOVE address begins with the sender's, in any letter case.
TEST(Nodelists, FindFidoTakesTheFirstRecordBeginningWithTheAddress) {
    TempDir t;
    std::string data;
    struct {
        const char* address;
        uint16_t net, node;
    } nodes[] = {{"ZED", 3, 3}, {"abc12", 1, 1}, {"ABC1", 2, 2}, {"abc", 4, 4}};
    for (const auto& n : nodes) {
        node_record r;
        r.tove_address = n.address;
        r.echo_net = n.net;
        r.echo_node = n.node;
        auto b = r.bytes();
        data.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    t.write("nodelist.dat", data);
    store::Nodelists lists(t.path() + "/");
    struct {
        const char* orig;
        uint16_t net, node;
    } cases[] = {{"ABC1", 1, 1}, {"abc", 1, 1},  {"Abc12", 1, 1}, {"ABC123", 0, 0},
                 {"z", 3, 3},    {"", 3, 3},     {"abd", 0, 0},   {"ZEDS", 0, 0}};
    for (const auto& c : cases) {
        store::NetNode nn = lists.find_FIDO(c.orig);
        EXPECT_EQ(nn.net, c.net) << c.orig;
        EXPECT_EQ(nn.node, c.node) << c.orig;
    }
}
