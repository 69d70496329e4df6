// The FidoNet nodelist browser and its prompt box, driven by scripted keys
// on real files.

#include <cstring>
#include <filesystem>

#include "formats/records.h"
#include "nodeedit/nodeedit.h"
#include "nodeedit/testing.h"
#include "screen/keys.h"

using namespace tarn;
using namespace tarn::test;
namespace k = tarn::keys;

namespace {

struct System {
    int zone, net, node;
    const char* sysop;
    const char* phone;
};

class Browser : public InTempFolder {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        edit::reset_fido_browser();
    }
    // Writes rezevavo.dat and its index.
    void fido(const std::vector<System>& systems) {
        std::string dat, idx;
        for (const auto& s : systems) {
            rezevavo r;
            r.zone = int16_t(s.zone), r.net = int16_t(s.net), r.node = int16_t(s.node);
            r.sysop = s.sysop, r.phone = s.phone;
            fidoidx_entry e;
            e.zone = r.zone, e.net = r.net, e.node = r.node;
            auto rb = r.bytes();
            auto eb = e.bytes();
            dat.append(rb.begin(), rb.end());
            idx.append(eb.begin(), eb.end());
        }
        dir.write("rezevavo.dat", dat);
        dir.write("rezevavo.idx", idx);
    }
    void numbered(int n) {
        static std::vector<std::string> names;
        names.clear();
        for (int i = 0; i < n; ++i) names.push_back("Sysop " + std::to_string(i));
        std::vector<System> v;
        for (int i = 0; i < n; ++i) v.push_back({1, 100, i, names[std::size_t(i)].c_str(), "555"});
        fido(v);
    }
    // Runs the browser on the keys queued so far, then Esc.
    void run() {
        con->push(k::kEsc);
        edit::browse_fido_nodelist();
        EXPECT_EQ(con->exhausted, 0);
    }
    static std::string sysop(const std::vector<uint8_t>& s) { return text_of(s, 7, 15, 40); }
    static std::string current(const std::vector<uint8_t>& s) { return text_of(s, 17, 66, 70); }
    // Whether a prompt with this line showed while keys were read.
    bool prompted(const std::string& line) const {
        for (const auto& s : con->seen)
            if (text_of(s, 9, 23, 22 + int(line.size())) == line) return true;
        return false;
    }
    static std::string pad(const std::string& s, std::size_t n) {
        return s + std::string(n - s.size(), ' ');
    }
};

TEST_F(Browser, ScreenAndTheRecordKeptAcrossEntries) {
    numbered(12);
    for (int i = 0; i < 10; ++i) con->push(k::kRight);
    run();
    auto s = screen_now();
    EXPECT_EQ(text_of(s, 1, 24, 55), "RezeVavo Database Viewing System");
    EXPECT_EQ(attr_of(s, 1, 24), 0x1E);
    EXPECT_EQ(text_of(s, 0, 0, 1), "\xC9\xCD");
    EXPECT_EQ(text_of(s, 3, 0, 1), "\xCC\xCD");
    EXPECT_EQ(text_of(s, 5, 2, 35), "Zone   1    Net   100   Node    10");
    EXPECT_EQ(text_of(s, 5, 45, 72), "TOVE Address 555            ");
    EXPECT_EQ(attr_of(s, 5, 58), 0x1E);
    EXPECT_EQ(attr_of(s, 5, 2), 0x1F);
    EXPECT_EQ(text_of(s, 7, 2, 40), "Sysops Name  Sysop 10                  ");
    EXPECT_EQ(text_of(s, 13, 17, 60), "ESC   Home   End   \x1B   \x1A   Find   Add   Next");
    EXPECT_EQ(attr_of(s, 12, 40), 0x4F);
    EXPECT_EQ(text_of(s, 16, 2, 37), "HOME - Moves you to the First Record");
    EXPECT_EQ(attr_of(s, 16, 2), 0x60);
    EXPECT_EQ(text_of(s, 15, 56, 69), "Current Record");
    EXPECT_EQ(attr_of(s, 15, 56), 0x5F);
    EXPECT_EQ(attr_of(s, 16, 56), 0x5E);
    EXPECT_EQ(current(s), "10   ");
    EXPECT_EQ(attr_of(s, 17, 66), 0x5E);
    EXPECT_EQ(text_of(s, 20, 61, 64), "Time");
    std::string time = text_of(s, 22, 61, 68);
    EXPECT_EQ(time.substr(0, 3), "12:");
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(attr_of(s, 22, 61), 0x4F);
    EXPECT_EQ(attr_of(s, 24, 10), 0x0F);

    // Entering again shows the next record; past the last one the record
    // last shown stays in view on the freshly drawn screen.
    run();
    EXPECT_EQ(sysop(screen_now()), pad("Sysop 11", 26));
    for (int i = 0; i < 2000; ++i) vram[2 * i] = 'x';
    run();
    EXPECT_EQ(sysop(screen_now()), pad("Sysop 11", 26));
    EXPECT_EQ(current(screen_now()), "11   ");
}

TEST_F(Browser, MovesStopAtTheEnds) {
    numbered(5);
    struct Case {
        std::vector<int16_t> keys;
        const char* current;
    } cases[] = {
        {{k::kLeft}, "0    "},
        {{k::kEnd}, "4    "},
        {{k::kEnd, k::kRight}, "4    "},
        {{k::kEnd, k::kLeft}, "3    "},
        {{k::kRight, k::kRight, k::kHome}, "0    "},
        {{'o', 'k', 'K'}, "2    "},  // the letter twins of End and Left
        {{'m', 'M', 'g'}, "0    "},
    };
    for (const auto& c : cases) {
        edit::reset_fido_browser();
        con->push_all(c.keys);
        run();
        EXPECT_EQ(current(screen_now()), c.current) << c.keys.size();
    }
}

TEST_F(Browser, MissingOrEmptyDatabase) {
    for (bool empty_file : {false, true}) {
        if (empty_file) fido({});
        con->seen.clear();
        con->push({k::kRight, k::kEnd, k::kHome, k::kLeft, 'a', 'n'});
        run();
        auto s = screen_now();
        EXPECT_EQ(text_of(s, 1, 24, 55), "RezeVavo Database Viewing System");
        EXPECT_EQ(sysop(s), std::string(26, ' '));
        EXPECT_EQ(current(s), "     ");
        EXPECT_FALSE(dir.exists("nodelist.dat"));
        EXPECT_EQ(con->seen.size(), 7u);  // no prompt asked for a key
    }
}

TEST_F(Browser, FindByNameAndNext) {
    std::vector<System> v = {{1, 1, 0, "Bob Jones", ""},  {1, 1, 1, "smithers", ""},
                             {1, 1, 2, "Al Smi", ""},     {1, 1, 3, "SMITH John", ""},
                             {1, 1, 4, "Smirnov", ""}};
    // Pieces of 100 records are read: the last match lies beyond the first.
    for (int i = 0; i < 150; ++i) v.push_back({1, 2, i, "Filler", ""});
    v.push_back({1, 3, 0, "Smith Last", ""});
    fido(v);
    con->push({'f', 'n', k::kEnter});
    con->push_text("SMI");
    con->push(k::kEnter);
    con->push({'n', 'N', 'n', 'n', k::kEnter});
    run();
    EXPECT_EQ(sysop(screen_now()), pad("Smith Last", 26));
    EXPECT_TRUE(prompted(" Name Not Found, Press Return "));
    EXPECT_EQ(current(screen_now()), "155  ");

    std::vector<std::string> seen_names;
    for (const auto& s : con->seen) seen_names.push_back(sysop(s));
    auto shown = [&](const char* name) {
        return std::find(seen_names.begin(), seen_names.end(), pad(name, 26)) != seen_names.end();
    };
    EXPECT_TRUE(shown("smithers"));
    EXPECT_TRUE(shown("SMITH John"));
    EXPECT_TRUE(shown("Smirnov"));
    EXPECT_FALSE(shown("Al Smi"));

    // An empty name matches the very next record; Next steps on by one.
    edit::reset_fido_browser();
    con->push({'F', 'N', k::kEnter, k::kEnter, 'n'});
    run();
    EXPECT_EQ(current(screen_now()), "2    ");
}

TEST_F(Browser, FindByAddressWithOrWithoutTheZone) {
    fido({{1, 1, 0, "Zone One", ""},
          {2, 100, 5, "Second Zone", ""},
          {1, 100, 5, "First Zone", ""},
          {1, 100, 0, "Host", ""}});
    struct Case {
        std::vector<int16_t> keys;
        const char* text;
        const char* shown;
        bool not_found;
    } cases[] = {
        {{}, "100/5", "Second Zone", false},
        {{'n'}, "100/5", "First Zone", false},
        {{'n', 'n'}, "100/5", "First Zone", true},
        {{}, "100", "Host", false},  // without a slash: the net's host
        {{}, "7/7", "Zone One", true},
        // With a zone, the zone has to match too.
        {{}, "1:100/5", "First Zone", false},
        {{}, "2:100/5", "Second Zone", false},
        {{'n'}, "2:100/5", "Second Zone", true},
        {{}, "3:100/5", "Zone One", true},
        {{}, "1:100", "Host", false},
    };
    for (const auto& c : cases) {
        edit::reset_fido_browser();
        con->seen.clear();
        con->push({'f', 'a', k::kEnter});
        con->push_text(c.text);
        con->push(k::kEnter);
        con->push_all(c.keys);
        if (c.not_found) con->push(k::kEnter);
        run();
        EXPECT_EQ(sysop(screen_now()), pad(c.shown, 26)) << c.text << " " << c.keys.size();
        EXPECT_EQ(prompted(" Address Not Found, Press Return "), c.not_found) << c.text;
    }
}

TEST_F(Browser, AddCopiesTheSystemIntoTheToveNodelist) {
    // A telephone text that fills its field: the TOVE Address takes 15.
    fido({{2, 100, 5, "Jane Doe", "1234567890123456"}});
    node_record old;
    old.name = "OLD";
    auto ob = old.bytes();
    const std::string before(ob.begin(), ob.end());
    dir.write("nodelist.dat", before);

    // F, the third session type, Y; then T, Esc in the list, no.
    con->push({'a', 'f', k::kEnter, k::kDown, k::kDown, k::kEnter, 'y', k::kEnter, k::kEnter});
    con->push({'A', 't', k::kEnter, k::kEsc, k::kEnter, k::kEnter});
    run();
    node_record want;
    want.name = want.system = "Jane Doe";
    want.tove_address = "123456789012345";
    want.echo_zone = 2, want.echo_net = 100, want.echo_node = 5;
    want.non_tove = 1, want.session_type = 3, want.quality = 10;
    auto w1 = want.bytes();
    want.non_tove = 0, want.session_type = 1;
    auto w2 = want.bytes();
    EXPECT_EQ(dir.read("nodelist.dat"), before + std::string(w1.begin(), w1.end()) +
                                            std::string(w2.begin(), w2.end()));
    EXPECT_EQ(dir.read("linker.ctl"), "100/5 123456789012345\r\n");
    EXPECT_TRUE(prompted(" Added to TOVE Nodelist, press Return "));
    EXPECT_TRUE(prompted("[F]ido or [T]OVE System ?   "));
    EXPECT_TRUE(prompted("Add to Linker.CTL <y/N> ?    "));
    // The prompts put back what they covered.
    EXPECT_EQ(sysop(screen_now()), pad("Jane Doe", 26));
    EXPECT_EQ(text_of(screen_now(), 9, 23, 40), text_of(con->seen[0], 9, 23, 40));
}

// In a new installation Add makes nodelist.dat; the linker.ctl line is
// written only once the record is, so a failed add leaves no line behind.
TEST_F(Browser, AddMakesTheListAndLinksOnlyWhatItAdded) {
    fido({{1, 100, 5, "Jane Doe", "555"}});
    const std::vector<int16_t> add_linked = {'a', k::kEnter, k::kEnter, 'y', k::kEnter, k::kEnter};
    node_record want;
    want.name = want.system = "Jane Doe";
    want.tove_address = "555";
    want.echo_zone = 1, want.echo_net = 100, want.echo_node = 5;
    want.session_type = 1, want.quality = 10;
    auto wb = want.bytes();
    const std::string record(wb.begin(), wb.end());

    // No nodelist.dat yet: made by the first add, appended to by the second.
    con->push_all(add_linked);
    con->push_all(add_linked);
    run();
    EXPECT_EQ(dir.read("nodelist.dat"), record + record);
    EXPECT_EQ(dir.read("linker.ctl"), "100/5 555\r\n100/5 555\r\n");
    EXPECT_FALSE(prompted(" Cannot open Nodelist.DAT, press Return "));

    // The list cannot be written: no linker.ctl line either.
    std::filesystem::remove(dir / "nodelist.dat");
    std::filesystem::remove(dir / "linker.ctl");
    dir.mkdir("nodelist.dat");
    con->seen.clear();
    con->push_all(add_linked);
    run();
    EXPECT_TRUE(prompted(" Cannot open Nodelist.DAT, press Return "));
    EXPECT_FALSE(prompted(" Added to TOVE Nodelist, press Return "));
    EXPECT_FALSE(dir.exists("linker.ctl"));

    // linker.ctl cannot be opened: the record is added all the same.
    std::filesystem::remove(dir / "nodelist.dat");
    dir.mkdir("linker.ctl");
    con->seen.clear();
    con->push_all(add_linked);
    con->push(k::kEnter);
    run();
    EXPECT_TRUE(prompted(" Cannot open Linker.CTL, press Return "));
    EXPECT_TRUE(prompted(" Added to TOVE Nodelist, press Return "));
    EXPECT_EQ(dir.read("nodelist.dat"), record);
}

TEST_F(Browser, PromptBoxFitsReadsAndRestores) {
    for (int i = 0; i < 2000; ++i) vram[2 * i] = uint8_t('a' + i % 26), vram[2 * i + 1] = 0x07;
    auto before = screen_now();
    curlocat(2, 3);
    const char* lines[] = {" Enter Name "};
    char buf[11] = "old";
    EXPECT_EQ(edit::prompt_box(23, 0, lines, 1, 7, 0, 2, 1, 1, 10, buf, 1, -1, ""), -2);
    EXPECT_EQ(edit::prompt_box(8, 70, lines, 1, 7, 0, 2, 1, 1, 10, buf, 1, -1, ""), -2);
    con->push_text("abc");
    con->push(k::kEnter);
    EXPECT_EQ(edit::prompt_box(8, 22, lines, 1, 7, 0, 2, 1, 1, 10, buf, 1, -1, ""), 3);
    EXPECT_STREQ(buf, "abc");
    auto during = con->seen[0];
    EXPECT_EQ(text_of(during, 8, 22, 23), "\xC9\xCD");
    EXPECT_EQ(text_of(during, 9, 23, 34), " Enter Name ");
    EXPECT_EQ(text_of(during, 10, 24, 24), " ");  // the field at text row 1, column 1
    EXPECT_EQ(screen_now(), before);
    EXPECT_EQ(video_state.cursor, (2 << 8) | 3);
}

}  // namespace
