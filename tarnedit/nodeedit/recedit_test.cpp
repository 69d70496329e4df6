// The record editor of nodelist.dat, driven by scripted keys on real files.

#include <signal.h>
#include <sys/resource.h>

#include "formats/records.h"
#include "nodeedit/images.h"
#include "nodeedit/nodeedit.h"
#include "nodeedit/nodefile.h"
#include "nodeedit/testing.h"
#include "screen/keys.h"
#include "shell/shell.h"

using namespace tarn;
using namespace tarn::test;
namespace k = tarn::keys;

namespace {

node_record named(const char* name) {
    node_record r;
    r.name = name;
    return r;
}

std::string list_of(std::initializer_list<node_record> records) {
    std::string s;
    for (const auto& r : records) {
        auto b = r.bytes();
        s.append(b.begin(), b.end());
    }
    return s;
}

node_record record(const std::string& file, int n) {
    return node_record::decode(reinterpret_cast<const uint8_t*>(file.data()) + 198 * n, 198);
}

class RecordEditor : public InTempFolder {
protected:
    // Runs the editor on the keys queued so far, then Esc.
    void run() {
        con->push(k::kEsc);
        edit::edit_tove_nodelist();
        EXPECT_EQ(con->exhausted, 0);
    }
    std::string list() const { return dir.read("nodelist.dat"); }
    // The Name shown on the final screen.
    std::string shown_name() const { return text_of(screen_now(), 3, 20, 45); }
};

TEST(Images, PackedScreensUnpackToTheirCells) {
    // Runs, single cells, and cells whose words are the image's control words.
    std::vector<uint8_t> cells;
    auto add = [&](uint16_t w, int n) {
        for (int i = 0; i < n; ++i) cells.push_back(uint8_t(w)), cells.push_back(uint8_t(w >> 8));
    };
    add(0x0720, 5), add(0x001B, 1), add(0x001B, 4), add(0x1BFF, 1), add(0xFFFF, 2), add(0x6041, 1),
        add(0x6042, 2);
    auto packed = edit::pack_screen(cells.data(), cells.size() / 2);
    std::vector<uint8_t> back(cells.size(), 0xAA);
    ASSERT_EQ(scr_unpack(back.data(), back.size(), packed.data(), packed.size()), 0);
    EXPECT_EQ(back, cells);

    // The full-screen forms unpack to all 2 000 cells.
    for (const auto* image : {&edit::form_image(), &edit::browser_image()}) {
        std::vector<uint8_t> screen(4000, 0);
        ASSERT_EQ(scr_unpack(screen.data(), screen.size(), image->data(), image->size()), 0);
        EXPECT_NE(screen[2 * 1999 + 1], 0);  // the last cell was written
    }
}

TEST_F(RecordEditor, FormPictureAndEmptyListCreated) {
    run();
    EXPECT_TRUE(dir.exists("nodelist.dat"));
    EXPECT_EQ(list(), "");
    auto s = screen_now();
    EXPECT_EQ(text_of(s, 0, 30, 45), "Press H for Help");
    EXPECT_EQ(attr_of(s, 0, 30), 0x0F);
    EXPECT_EQ(attr_of(s, 0, 36), 0x8E);
    EXPECT_EQ(attr_of(s, 0, 42), 0x0E);
    EXPECT_EQ(attr_of(s, 1, 0), 0x07);
    // The double box with its separators and the Quality Level's own box.
    EXPECT_EQ(text_of(s, 2, 0, 2), "\xC9\xCD\xCD");
    EXPECT_EQ(text_of(s, 5, 0, 1), "\xCC\xCD");
    EXPECT_EQ(text_of(s, 13, 78, 79), "\xCD\xB9");
    EXPECT_EQ(text_of(s, 22, 56, 58), "\xCD\xCB\xCD");
    EXPECT_EQ(text_of(s, 23, 57, 57), "\xBA");
    EXPECT_EQ(text_of(s, 24, 56, 58), "\xCD\xCA\xCD");
    EXPECT_EQ(attr_of(s, 24, 79), 0x60);
    EXPECT_EQ(text_of(s, 3, 2, 18), "Name ............");
    EXPECT_EQ(attr_of(s, 3, 2), 0x6F);
    EXPECT_EQ(text_of(s, 7, 20, 36), "    0:    0/0    ");
    EXPECT_EQ(text_of(s, 9, 2, 32), "Session Type (0,1,2,3,4) .... 0");
    EXPECT_EQ(attr_of(s, 9, 16), 0x6E);
    EXPECT_EQ(attr_of(s, 9, 17), 0x6F);
    EXPECT_EQ(text_of(s, 18, 2, 19), "Echomail Allowed  ");
    EXPECT_EQ(text_of(s, 21, 2, 28), "Calls From System...      0");
    EXPECT_EQ(text_of(s, 23, 34, 53), ".....Bytes         0");
    EXPECT_EQ(text_of(s, 23, 60, 75), "Quality Level  0");
    EXPECT_EQ(attr_of(s, 23, 60), 0x6E);
    EXPECT_EQ(attr_of(s, 3, 20), 0x60);
}

TEST_F(RecordEditor, AddToEmptyListShowsTheRecordAtOnce) {
    // Home, End, Left, Right, Edit and Delete on an empty list do nothing.
    con->push({k::kHome, k::kEnd, k::kLeft, k::kRight, 'e', 'd', 'a'});
    con->push_text("FIRST");
    con->push({k::kCtrlEnter, k::kLeft});
    run();
    std::string f = list();
    ASSERT_EQ(f.size(), 198u);
    node_record r = record(f, 0);
    EXPECT_EQ(r.name, "FIRST");
    EXPECT_EQ(r.local_system, 0);  // shown "N" on the new form, stored as 0
    EXPECT_EQ(r.quality, 10);
    EXPECT_EQ(shown_name(), "FIRST" + std::string(21, ' '));
    // The form offered Local System "N" and Quality Level 10.
    auto before = con->seen[7];
    EXPECT_EQ(text_of(before, 11, 32, 32), "N");
    EXPECT_EQ(text_of(before, 23, 74, 75), "10");
}

TEST_F(RecordEditor, StepsStopAtTheEnds) {
    struct Case {
        std::vector<int16_t> keys;
        const char* shown;
    } cases[] = {
        {{}, "ONE"},
        {{k::kLeft}, "ONE"},
        {{k::kRight, k::kRight, k::kRight}, "THREE"},
        {{k::kEnd, k::kRight}, "THREE"},
        {{k::kEnd, k::kLeft}, "TWO"},
        {{k::kEnd, k::kHome}, "ONE"},
    };
    dir.write("nodelist.dat", list_of({named("ONE"), named("TWO"), named("THREE")}));
    for (const auto& c : cases) {
        con->push_all(c.keys);
        run();
        EXPECT_EQ(shown_name().substr(0, strlen(c.shown)), c.shown) << c.keys.size();
        EXPECT_EQ(shown_name()[strlen(c.shown)], ' ');
    }
}

TEST_F(RecordEditor, EditCancelKeepsTheFileAndOkRewritesIt) {
    // A record with flags other than 1, bytes in the reserved areas and a
    // TOVE Address of 15 characters as the FidoNet browser copies it.
    node_record r = named("J. SMITHSON");
    r.tove_address = "012345678901234";
    r.non_tove = 7, r.echomail_allowed = -1, r.matrix_allowed = 2, r.file_attach_allowed = 0;
    r.local_system = 0x80;
    r.echo_zone = 2, r.echo_net = 250, r.echo_node = 17, r.calls_to = 65535, r.bytes_sent = -5;
    auto image = r.bytes();
    image[85] = 0x11;
    image[170] = 0x22;
    std::string before(image.begin(), image.end());
    dir.write("nodelist.dat", before + list_of({named("OTHER")}));

    con->push({'e', k::kCtrlEnter, 'c'});
    run();
    EXPECT_EQ(list(), before + list_of({named("OTHER")}));

    con->push({'E', k::kCtrlEnter, k::kEnter});
    run();
    node_record expected = r;
    expected.non_tove = 1, expected.echomail_allowed = 1, expected.matrix_allowed = 1;
    expected.local_system = 1;
    auto e = expected.bytes();
    EXPECT_EQ(list(), std::string(e.begin(), e.end()) + list_of({named("OTHER")}));
    EXPECT_EQ(text_of(screen_now(), 6, 20, 33), "0123456789012 ");
}

TEST_F(RecordEditor, LongTextsStayInTheirFields) {
    // A 26-character Name fills its field without a terminator; the
    // pre-dial string keeps 39 of the 40 characters its form field takes.
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string dial = "1234567890123456789012345678901234567890";
    con->push('A');
    con->push_text(name.c_str());
    for (int i = 0; i < 9; ++i) con->push(k::kEnter);
    con->push_text(dial.c_str());
    con->push(k::kCtrlEnter);
    // Edited again and saved unchanged, nothing moves.
    con->push({'E', k::kCtrlEnter, 'o'});
    run();
    std::string f = list();
    ASSERT_EQ(f.size(), 198u);
    EXPECT_EQ(f.substr(0, 26), name);
    EXPECT_EQ(f.substr(26, 15), std::string(15, '\0'));
    EXPECT_EQ(f.substr(89, 39), dial.substr(0, 39));
    EXPECT_EQ(f.substr(128, 2), std::string(2, '\0'));
    auto s = screen_now();
    EXPECT_EQ(text_of(s, 3, 20, 46), name + " ");
    EXPECT_EQ(text_of(s, 6, 20, 32), std::string(13, ' '));
    EXPECT_EQ(text_of(s, 12, 32, 71), dial.substr(0, 39) + " ");
}

TEST_F(RecordEditor, FormKeysMoveBetweenFields) {
    // Enter from the Quality Level goes back to the Name; Up from the Name
    // goes to the Quality Level; Ctrl-Enter ends the form in a flag field.
    con->push({'a', k::kPgDn, k::kEnter});
    con->push_text("X");
    con->push({k::kUp, k::kEnd, k::kBackspace, k::kBackspace, '7', k::kTab});
    con->push({k::kPgUp, k::kDown, k::kShiftTab, k::kCtrlEnd, k::kCtrlHome});
    for (int i = 0; i < 7; ++i) con->push(k::kTab);
    con->push({'y', 'y', k::kUp, k::kCtrlEnter});
    run();
    node_record r = record(list(), 0);
    EXPECT_EQ(r.name, "X");
    EXPECT_EQ(r.quality, 7);
    EXPECT_EQ(r.non_tove, 1);
    EXPECT_EQ(r.local_system, 1);
    EXPECT_EQ(r.predial, "");
}

TEST_F(RecordEditor, DeleteClosesTheGap) {
    dir.write("nodelist.dat", list_of({named("ONE"), named("TWO"), named("THREE")}));
    con->push({k::kRight, 'd'});
    run();
    EXPECT_EQ(list(), list_of({named("ONE"), named("THREE")}));
    EXPECT_EQ(shown_name().substr(0, 4), "ONE ");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"nodelist.dat"});

    // Deleting the only record leaves an empty list and an empty form.
    dir.write("nodelist.dat", list_of({named("ONE")}));
    con->push('D');
    run();
    EXPECT_EQ(list(), "");
    EXPECT_EQ(shown_name(), std::string(26, ' '));
}

TEST_F(RecordEditor, DeleteThatCannotFinishKeepsTheList) {
    const std::string three = list_of({named("ONE"), named("TWO"), named("THREE")});
    // A node.$$$ an older run left is no business of a delete: it stays.
    dir.write("nodelist.dat", three);
    dir.write("node.$$$", "old copy");
    con->push('d');
    run();
    EXPECT_EQ(list(), list_of({named("TWO"), named("THREE")}));
    EXPECT_EQ(dir.read("node.$$$"), "old copy");
    std::filesystem::remove(dir / "node.$$$");
    dir.write("nodelist.dat", three);

    // The copy comes up short (files may not grow past 250 bytes): the old
    // list goes back under its name.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = {250, old_limit.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    con->push({'d', k::kEnter});  // the failure is told in a box
    run();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(list(), three);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"nodelist.dat"});
}

// Bytes after the last whole record (a record cut short) are never dropped:
// a delete keeps them at the end, an add writes its record at the boundary
// and keeps them behind it.
TEST_F(RecordEditor, PartialRecordAtTheEndIsKept) {
    const std::string tail = "cut short";
    dir.write("nodelist.dat", list_of({named("ONE"), named("TWO")}) + tail);
    con->push('d');
    run();
    EXPECT_EQ(list(), list_of({named("TWO")}) + tail);
    con->push('a');
    con->push_text("NEW");
    con->push(k::kCtrlEnter);
    run();
    EXPECT_EQ(list().size(), 2 * 198 + tail.size());
    EXPECT_EQ(record(list(), 1).name, "NEW");
    EXPECT_EQ(list().substr(2 * 198), tail);
}

// What a delete of the old kind, cut short, left: node.$$$ is put back over
// a missing or short list, or kept under a name of its own when the list is
// whole; it is never deleted, and what was done is told.
TEST_F(RecordEditor, StartRepairPutsTheOldCopyBack) {
    const std::string three = list_of({named("ONE"), named("TWO"), named("THREE")});
    struct Case {
        const char* what;
        bool list_there;
        std::string list;
        std::string after;  // nodelist.dat afterwards
        std::vector<std::string> files;
    } cases[] = {
        {"no list", false, "", three, {"nodelist.dat"}},
        {"a short list", true, three.substr(0, 250), three, {"nodelist.dat"}},
        {"an empty list", true, "", three, {"nodelist.dat"}},
        {"a whole list", true, list_of({named("ONE"), named("THREE")}), list_of({named("ONE"), named("THREE")}),
         {"node.001", "nodelist.dat"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "nodelist.dat");
        std::filesystem::remove(dir / "node.001");
        dir.write("node.$$$", three);
        if (c.list_there) dir.write("nodelist.dat", c.list);
        std::vector<std::string> told = edit::start_repairs();
        EXPECT_EQ(told.size(), 1u) << c.what;
        EXPECT_EQ(list(), c.after) << c.what;
        EXPECT_EQ(dir.list(), c.files) << c.what;
        if (c.files.size() > 1) {
            EXPECT_EQ(dir.read("node.001"), three) << c.what;
        }
    }
    // Nothing to repair, nothing told; a dead run's temporary of nodelist.dat goes.
    dir.write(".nodelist.dat.999999999.abcdef", "partial");
    std::vector<std::string> told = edit::start_repairs();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(".nodelist.dat.999999999.abcdef"), std::string::npos) << told[0];
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"node.001", "nodelist.dat"}));
}

TEST_F(RecordEditor, FindMatchesAnywhereInTheName) {
    dir.write("nodelist.dat",
              list_of({named("A. JONES"), named("J. SMITHSON"), named("B. SMITH"), named("SMITH")}));
    struct Case {
        std::vector<int16_t> keys;  // before the find
        const char* text;
        const char* shown;
    } cases[] = {
        {{}, "smith", "J. SMITHSON"},
        {{k::kRight}, "smith", "B. SMITH "},
        {{k::kEnd}, "ith", "J. SMITHSON"},  // from the last record: from record 0
        {{k::kRight, k::kRight}, "jones", "B. SMITH "},  // no match later: c stays
        {{}, "", "A. JONES"},
    };
    for (const auto& c : cases) {
        con->push_all(c.keys);
        con->push('f');
        con->push_text(c.text);
        con->push(k::kEnter);
        run();
        EXPECT_EQ(shown_name().substr(0, strlen(c.shown)), c.shown) << c.text;
    }
}

TEST_F(RecordEditor, FindReadsPastManyRecordsAndStopsAtAPartOne) {
    // The search reads the list many records at a time: a match far past
    // the first of them is found, and a part record at the end is none.
    std::string file;
    for (int i = 0; i < 700; ++i) file += list_of({named(i == 517 ? "FAR AWAY" : "NEAR")});
    std::string far = list_of({named("FAR")});
    dir.write("nodelist.dat", file + far.substr(0, 100));
    con->push('f');
    con->push_text("far");
    con->push(k::kEnter);
    run();
    EXPECT_EQ(shown_name().substr(0, 8), "FAR AWAY");
    con->push(k::kEnd);
    con->push('f');
    con->push_text("far");
    con->push(k::kEnter);
    run();
    EXPECT_EQ(shown_name().substr(0, 8), "FAR AWAY");  // from record 0 again; not the part record
    EXPECT_EQ(edit::nodefile::find(518, [](const node_record& r) { return r.name == "FAR"; }), -1);
    EXPECT_EQ(edit::nodefile::find(5, [](const node_record& r) { return r.name == "FAR AWAY"; }), 517);
}

TEST_F(RecordEditor, HelpShowsAndGoes) {
    dir.write("nodelist.dat", list_of({named("ONE")}));
    con->push({'h', 'x'});
    run();
    auto help = con->seen[1];
    EXPECT_EQ(text_of(help, 3, 24, 25), "\xDA\xC4");
    EXPECT_EQ(text_of(help, 15, 56, 57), "\xC4\xD9");
    EXPECT_EQ(text_of(help, 5, 28, 30), "ESC");
    EXPECT_EQ(attr_of(help, 5, 28), 0x4E);
    EXPECT_EQ(text_of(help, 10, 28, 54), "HOME   Move to First Record");
    EXPECT_EQ(attr_of(help, 10, 35), 0x4F);
    EXPECT_EQ(text_of(help, 13, 28, 45), "A      Add Record ");
    EXPECT_EQ(con->seen[0], con->seen[2]);  // the form comes back as it was
}

TEST_F(RecordEditor, BothToolsRunFromTheMainMenu) {
    // Nodelist / Primary: add a record; Nodelist / Secondary on no database;
    // after each the main screen is back as it was, Nodelist highlighted.
    con->push({'n', 'p', 'a', 'X', k::kCtrlEnter, k::kEsc, 'n', 's', k::kEsc, k::kEsc});
    EXPECT_EQ(edit::run(), 0);
    EXPECT_EQ(con->exhausted, 0);
    EXPECT_EQ(record(list(), 0).name, "X");
    ASSERT_EQ(con->seen.size(), 10u);
    EXPECT_EQ(text_of(con->seen[3], 0, 30, 45), "Press H for Help");
    EXPECT_EQ(text_of(con->seen[8], 1, 24, 55), "RezeVavo Database Viewing System");
    auto back = con->seen[6];
    EXPECT_EQ(text_of(back, 14, 6, 33), "To operate this program, use");
    EXPECT_EQ(text_of(back, 3, 55, 62), "Nodelist");
    EXPECT_EQ(attr_of(back, 3, 55), 0x71);
    EXPECT_EQ(con->seen[9], back);
}

}  // namespace
