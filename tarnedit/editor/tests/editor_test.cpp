// The text editor driven as a user drives it: keys typed into edit_file on
// real files in a temporary folder, then the bytes it saved and the screen
// it showed compared with what they must be.
#include "editor/editor.h"
#include "editor/store.h"
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "screen/keys.h"
#include "screen/screen_testing.h"

using namespace tarn;
using namespace tarn::edit;
using namespace tarn::test;

namespace {

enum : int16_t {
    Bksp = 8, Tab = 9, Enter = 13, Esc = 27,
    AltR = -19, AltT = -20, AltS = -31, AltD = -32, AltF = -33, AltL = -38, AltX = -45,
    ShiftTab = -15, F1 = -59, Home = -71, Up = -72, PgUp = -73, Left = -75, Right = -77,
    End = -79, Down = -80, PgDn = -81, Ins = -82, Del = -83,
    CtrlLeft = -115, CtrlRight = -116, CtrlEnd = -117, CtrlHome = -119,
};

// A key script: key codes and texts typed character by character.
struct K {
    std::vector<int16_t> codes;
    K(int code) : codes{int16_t(code)} {}
    K(const char* text) {
        for (; *text; ++text) codes.push_back(int16_t(uint8_t(*text)));
    }
};
using Script = std::vector<K>;

// The headless console, keeping what the screen showed: all of it whenever
// a key is read, and every new text of the status line.
class Recorder : public screen::HeadlessConsole {
public:
    struct Seen {
        std::vector<uint8_t> cells;
        uint16_t cursor;
        screen::CursorShape shape;
    };
    std::vector<Seen> at_key;
    std::vector<std::string> status;
    int status_row = 20;

    std::function<void()> before_key;  // runs at every key read

    int16_t take_key() override {
        if (before_key) before_key();
        at_key.push_back({std::vector<uint8_t>(vram, vram + 4000), video_state.cursor,
                          cursor_shape()});
        note_status();
        return HeadlessConsole::take_key();
    }
    void present(const uint8_t* cells, int r, int c, const screen::CursorShape& s) override {
        note_status();
        HeadlessConsole::present(cells, r, c, s);
    }
    bool showed(const std::string& text) const {
        for (auto& s : status)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }

private:
    void note_status() {
        std::string s = row_text(status_row);
        if (status.empty() || status.back() != s) status.push_back(s);
    }
};

std::string text_of(const std::vector<uint8_t>& cells, int r, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += char(cells[std::size_t(2 * (r * 80 + c))]);
    return s;
}

std::string lines(int n, const char* prefix) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\r\n";
    return s;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        tab_width = 8;
        auto c = std::make_unique<Recorder>();
        con = c.get();
        screen::set_console(std::move(c));
        while (win_top) win_close(win_top);
        shadow_init();
        clrscrn();
        curtype(0, 6, 7);
    }
    void TearDown() override {
        tab_width = 8;
        ASSERT_EQ(chdir(old_), 0);
    }

    int edit(const std::string& name, const Script& keys, EditSettings s = kMenuEditSettings,
             int top = 5, int left = 10, int bottom = 20, int right = 70) {
        for (auto& k : keys) con->push_all(k.codes);
        int st = edit_file(name.c_str(), top, left, bottom, right, s);
        EXPECT_EQ(con->keys_left(), 0u) << "the editor left before the script ended";
        EXPECT_EQ(con->exhausted, 0) << "the editor read past the end of the script";
        return st;
    }
    // Edits T.TXT holding content with keys, saves and leaves.
    std::string edited(const std::string& content, Script keys) {
        dir.write("T.TXT", content);
        keys.insert(keys.end(), {AltS, Esc, "y", "n"});
        EXPECT_EQ(edit("T.TXT", keys), kEditDone);
        return dir.read("T.TXT");
    }
    // The status line's cursor position when key number i was read.
    std::string position_at(std::size_t i) {
        if (i >= con->at_key.size()) return "no such key";
        std::string s = text_of(con->at_key[i].cells, 20, 10, 17);
        return s.substr(0, s.find(' '));
    }

    TempDir dir;
    Recorder* con = nullptr;
    char old_[4096];
};

TEST_F(EditorTest, LoadThenSaveGivesTheCleanedText) {
    const std::string x256(256, 'x');
    const std::string a250(250, 'a');
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"tabs at line starts, trailing blanks, no final line end",
         "\tkey = 1  \r\n\t\tsub\r\n\r\nlast", "\tkey = 1\r\n\t\tsub\r\n\r\nlast\r\n"},
        {"nine tabs in a row", "\t\t\t\t\t\t\t\t\tX\r\n", "\t\t\t\t\t\t\t\t\tX\r\n"},
        {"a tab after three characters", "abc\tX\r\n", "abc\tX\r\n"},
        {"an empty file", "", "\r\n"},
        {"a row of blanks", "   \r\nx\r\n", "\r\nx\r\n"},
        {"256 characters load whole", x256 + "\r\n" + x256 + "\r\nnext",
         x256 + "\r\n" + x256 + "\r\nnext\r\n"},
        {"a tab that reaches the row's end", a250 + "\t\r\nb", a250 + "\t\r\nb\r\n"},
        {"LF, CR and CR LF end lines; a Ctrl-Z ends the text", "a\nb\rc\r\n\x1a",
         "a\r\nb\r\nc\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        con->at_key.clear();
        EXPECT_EQ(edited(c.in, {}), c.out);
        EXPECT_EQ(dir.read("T.bak"), c.in);
    }
}

// A file a save could not give back as it was read is shown, never changed:
// every editing key and Alt-S are refused, and the status line says why.
TEST_F(EditorTest, AFileItCannotHoldIsShownAndNeverChanged) {
    const std::string x256(256, 'x'), a250(250, 'a');
    struct Case {
        const char* what;
        std::string in;
        int mode;
        const char* why;
    } cases[] = {
        {"a line of 257 characters", "ok\r\n" + x256 + "y\r\nnext", 0644,
         "Read only: line too long on line 2"},
        {"a tab that does not fit the row", a250 + "\tb\r\n", 0644,
         "Read only: line too long on line 1"},
        {"a NUL byte", std::string("ab\r\nc\0d\r\n", 8), 0644, "Read only: NUL byte on line 2"},
        {"text after a Ctrl-Z", "a\r\n\x1atail", 0644, "Read only: data after Ctrl-Z"},
        {"a file nobody may write", "a\r\n", 0444, "Read only: cannot be written"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("T.TXT", c.in);
        ASSERT_EQ(chmod("T.TXT", mode_t(c.mode)), 0);
        con->at_key.clear();
        con->status.clear();
        EXPECT_EQ(edit("T.TXT", {"x", Ins, Tab, Enter, Del, Bksp, AltD, AltR, AltS, Esc, "y"}),
                  kEditDone);
        EXPECT_EQ(dir.read("T.TXT"), c.in);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"T.TXT"});
        EXPECT_TRUE(con->showed(c.why));
        // It stays beside the position while the file is shown.
        ASSERT_FALSE(con->at_key.empty());
        EXPECT_EQ(text_of(con->at_key[0].cells, 20, 19, 18 + int(strlen(c.why))), c.why);
        EXPECT_FALSE(con->showed("Save (Y/N)?: "));
        chmod("T.TXT", 0644);
    }

    // An immutable file, where the file system lets one be made.
    dir.write("I.TXT", "a\r\n");
    if (std::system("chattr +i I.TXT 2> /dev/null") == 0) {
        con->status.clear();
        EXPECT_EQ(edit("I.TXT", {"x", AltS, Esc, "y"}), kEditDone);
        EXPECT_EQ(std::system("chattr -i I.TXT"), 0);
        EXPECT_TRUE(con->showed("Read only: cannot be written"));
        EXPECT_EQ(dir.read("I.TXT"), "a\r\n");
    }

    // Alt-L to such a file from an editable one: the same.
    dir.write("A.TXT", "a\r\n");
    dir.write("B.TXT", std::string("b\0\r\n", 4));
    con->status.clear();
    EXPECT_EQ(edit("A.TXT", {AltL, "n", "B.TXT", Enter, "x", AltS, Esc, "y"}), kEditDone);
    EXPECT_TRUE(con->showed("Read only: NUL byte on line 1"));
    EXPECT_EQ(dir.read("B.TXT"), std::string("b\0\r\n", 4));
}

// What is not a regular file is never read and never offered for creation;
// a file larger than any text the editor holds is refused before it is read.
TEST_F(EditorTest, FilesThatAreNoTextAreRefused) {
    dir.write("B.TXT", "bee\r\n");
    dir.mkdir("D.TXT");
    ASSERT_EQ(mkfifo("P.TXT", 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", "Z.TXT"), 0);
    for (const char* name : {"D.TXT", "P.TXT", "Z.TXT"}) {
        SCOPED_TRACE(name);
        con->status.clear();
        EXPECT_EQ(edit(name, {"B.TXT", Enter, Esc, "y", "n"}), kEditDone);
        EXPECT_TRUE(con->showed("Not a regular file!"));
        EXPECT_FALSE(con->showed("Create (Y/N/ESC) ? "));
        EXPECT_TRUE(con->showed("Enter file name : "));
    }
    // A sparse gigabyte: refused at once, as a text too large for the store.
    int fd = ::open("HUGE.TXT", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);
    ::close(fd);
    con->status.clear();
    EXPECT_EQ(edit("HUGE.TXT", {"B.TXT", Enter, Esc, "y", "n"}), kEditDone);
    EXPECT_TRUE(con->showed("Not enough memory for file!"));
    EXPECT_EQ(dir.read("B.TXT"), "bee\r\n");
}

// A save replaces the file whole: the old text is copied to the backup first,
// and the new file keeps the mode, owner and group, and the link it was
// reached through.
TEST_F(EditorTest, SavingKeepsModeOwnerAndLinks) {
    dir.write("T.TXT", "old\r\n");
    ASSERT_EQ(chmod("T.TXT", 0640), 0);
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown("T.TXT", 4321, 4322), 0);
    }
    EXPECT_EQ(edit("T.TXT", {"n", AltS, Esc, "y", "n"}), kEditDone);
    EXPECT_EQ(dir.read("T.TXT"), "nld\r\n");
    EXPECT_EQ(dir.read("T.bak"), "old\r\n");
    for (const char* name : {"T.TXT", "T.bak"}) {
        SCOPED_TRACE(name);
        struct stat sb;
        ASSERT_EQ(stat(name, &sb), 0);
        EXPECT_EQ(sb.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(sb.st_uid, 4321u);
            EXPECT_EQ(sb.st_gid, 4322u);
        }
    }

    dir.write("real/target.ini", "target\r\n");
    ASSERT_EQ(symlink("real/target.ini", "L.INI"), 0);
    EXPECT_EQ(edit("L.INI", {"T", AltS, Esc, "y", "n"}), kEditDone);
    struct stat lb;
    ASSERT_EQ(lstat("L.INI", &lb), 0);
    EXPECT_TRUE(S_ISLNK(lb.st_mode));
    EXPECT_EQ(dir.read("real/target.ini"), "Target\r\n");
    EXPECT_EQ(dir.read("L.bak"), "target\r\n");
    EXPECT_EQ(dir.list("real"), std::vector<std::string>{"target.ini"});

    // Alt-R onto what must not be replaced: a pipe (through a link, as a
    // device would be), a file nobody may write.
    dir.write("RO.TXT", "kept\r\n");
    ASSERT_EQ(chmod("RO.TXT", 0444), 0);
    ASSERT_EQ(mkfifo("real/pipe", 0644), 0);
    ASSERT_EQ(symlink("real/pipe", "PIPE.TXT"), 0);
    for (const char* name : {"RO.TXT", "PIPE.TXT"}) {
        SCOPED_TRACE(name);
        con->status.clear();
        EXPECT_EQ(edit("T.TXT", {AltR, name, Enter, AltS, Esc, "y", "n"}), kEditDone);
        EXPECT_TRUE(con->showed("File Error!"));
    }
    EXPECT_EQ(dir.read("RO.TXT"), "kept\r\n");
    struct stat pb;
    ASSERT_EQ(stat("real/pipe", &pb), 0);
    EXPECT_TRUE(S_ISFIFO(pb.st_mode));
}

TEST_F(EditorTest, EditingCommandsAndTheBytesSaved) {
    const std::string x256(256, 'x'), a255(255, 'a');
    struct Case {
        const char* what;
        std::string in;
        Script keys;
        std::string out;
    } cases[] = {
        {"overwrite", "hello", {"J"}, "Jello\r\n"},
        {"insert", "cd", {Ins, "ab"}, "abcd\r\n"},
        {"Ctrl-J, Ctrl-K and Ctrl-L are typed (a line feed is saved as a line end)", "xyzw",
         {10, 11, 12}, "\r\n\x0b\x0cw\r\n"},
        {"typing over column 256 stays there", a255 + "\r\n", {End, "zy"}, a255 + "y\r\n"},
        {"Enter in insert mode splits the row", "abcdef", {Right, Right, Right, Ins, Enter},
         "abc\r\ndef\r\n"},
        {"Enter in overwrite mode goes to the next row", "ab\r\ncd", {Right, Enter, "X"},
         "ab\r\nXd\r\n"},
        {"a split keeps the text behind a tab on a tab stop", "ab\tX",
         {Right, Ins, Enter}, "a\r\nb\tX\r\n"},
        {"an inserted character takes a column from the next tab", "abc\tX",
         {Ins, "z"}, "zabc\tX\r\n"},
        {"a tab with one column left grows to the next stop instead of vanishing",
         "abcdefg\tX", {Ins, "z"}, "zabcdefg\tX\r\n"},
        {"a deleted character gives the column back to the tab", "abcdefgh\tX", {Del},
         "bcdefgh\tX\r\n"},
        {"the same before two tabs", "abcdefgh\t\tX", {Del}, "bcdefgh\t\tX\r\n"},
        {"Del on a tab removes it and realigns the next one", "ab\tcd\tX",
         {Right, Right, Del}, "abcd\tX\r\n"},
        {"Del on a tab keeps the next tab that now starts on a stop", "ab\tcdefgh\tX",
         {Right, Right, Del}, "abcdefgh\tX\r\n"},
        {"a split keeps both tabs of a double tab", "abcdefghij\t\tX",
         {Right, Right, Ins, Enter}, "ab\r\ncdefghij\t\tX\r\n"},
        {"typing on a tab in insert mode keeps the text behind it", "ab\tY",
         {Right, Right, Right, Right, Ins, "x"}, "ab  x\tY\r\n"},
        {"Del inside a tab leaves blanks in front of the cursor", "ab\tcd\tX",
         {Right, Right, Right, Right, Del}, "ab  cd\tX\r\n"},
        {"Backspace behind a tab removes the tab", "ab\tX",
         {Right, Right, Right, Right, Right, Right, Right, Right, Bksp}, "abX\r\n"},
        {"Backspace deletes left of the cursor", "abc", {Right, Right, Bksp}, "ac\r\n"},
        {"Backspace in column 1 never joins rows", "ab\r\ncd", {Down, Bksp}, "ab\r\ncd\r\n"},
        {"overwriting a tab goes on to the next character", "ab\tX", {Right, Right, "qr"},
         "abqr\r\n"},
        {"Tab in insert mode inserts a tab", "abc", {Ins, Tab}, "\tabc\r\n"},
        {"Tab in insert mode inside a word keeps the next tab's stop", "abcde\tX",
         {Right, Ins, Tab}, "a\tbcde\tX\r\n"},
        {"Tab and Shift-Tab move between stops", "abcdefghij",
         {Tab, "X", End, ShiftTab, "Y"}, "abcdefghYj\r\n"},
        {"Home and End", "abc  ", {End, "d", Home, "X"}, "Xbcd\r\n"},
        {"word right and word left", "one two three",
         {CtrlRight, CtrlRight, "X", End, CtrlLeft, CtrlLeft, "Y"}, "one Ywo Xhree\r\n"},
        {"Alt-D deletes a row", "a\r\nb\r\nc", {Down, AltD}, "a\r\nc\r\n"},
        {"Alt-D on the last row blanks it", "a\r\nb", {Down, AltD}, "a\r\n\r\n"},
        {"Alt-D on the only row blanks it and keeps it", "only", {AltD, "x"}, "x\r\n"},
        {"Down stops at the last row", "a\r\nb", {Down, Down, "X"}, "a\r\nX\r\n"},
        {"a split adds one row to the count, the blank row of an empty file none", "",
         {Ins, "a", Enter, "b", Enter, "c", Up, Up, Down, Down, "X"}, "a\r\nbX\r\nc\r\n"},
        {"so Enter on the first of two rows is at the file's end", "",
         {Ins, Enter, Up, Ins, "b", Enter, "c"}, "bc\r\n\r\n"},
        {"typing into a full row in insert mode changes nothing", x256 + "\r\n", {Ins, "y"},
         x256 + "\r\n"},
        {"Enter inside a tab moves the whole tab to the new row", "ab\tX",
         {Right, Right, Right, Right, Ins, Enter}, "ab\r\n\tX\r\n"},
        {"typing on the last column of a tab lays the tab out again behind it", "ab\tX",
         {Right, Right, Right, Right, Right, Right, Right, Ins, "z"}, "ab     z\tX\r\n"},
        {"the same on a tab one column wide", "abcdefg\tx",
         {Right, Right, Right, Right, Right, Right, Right, Ins, "z"}, "abcdefgz\tx\r\n"},
        {"a Tab without room for all of it inserts nothing, the cursor still moves",
         std::string(250, 'x'), {Ins, Tab, "y"},
         std::string(8, 'x') + "y" + std::string(242, 'x') + "\r\n"},
        {"a character that leaves a tab no room to reach its stop is refused",
         "abcdefg\t" + std::string(247, 'x'), {Ins, "z"},
         "abcdefg\t" + std::string(247, 'x') + "\r\n"},
        {"unassigned and refused keys change nothing", "abc", {F1, AltX, -68, 200, 1, 127},
         "abc\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edited(c.in, c.keys), c.out);
    }
}

// Whatever the editing keys do to rows with tabs, the text on the screen is
// what the saved file shows again when it is loaded.
TEST_F(EditorTest, EditedTabsLookTheSameAfterSavingAndLoading) {
    const int16_t pool[] = {'a', 'b', ' ', Tab, Tab, ShiftTab, Ins, Del, Del, Bksp, Bksp, Enter,
                            Left, Right, Right, Up, Down, Home, End, AltD};
    const std::string start = "ab\tcd\t\tX\r\n\tkey = 1\r\nabcdefg\tY\r\nabcdefgh\t\tZ";
    std::mt19937 rng(12);
    for (int run = 0; run < 300; ++run) {
        Script keys;
        std::string shown;
        for (int i = 0; i < 30; ++i) {
            int16_t k = pool[rng() % std::size(pool)];
            keys.push_back(k);
            shown += keys::name(k) + " ";
        }
        SCOPED_TRACE(shown);
        keys.insert(keys.end(), {CtrlHome, AltS, AltL, "n", "T.TXT", Enter, Esc, "y", "n"});
        dir.write("T.TXT", start);
        con->at_key.clear();
        ASSERT_EQ(edit("T.TXT", keys), kEditDone);
        std::size_t before = 32, after = before + 8;  // the Alt-L and Esc reads
        ASSERT_GT(con->at_key.size(), after);
        for (int r = 6; r <= 18; ++r)
            ASSERT_EQ(text_of(con->at_key[before].cells, r, 11, 69),
                      text_of(con->at_key[after].cells, r, 11, 69))
                << "row " << r;
    }
}

namespace {

// The saved text as the tab characters and the text of it: blanks and the
// CR of each line end dropped.
std::string marks(const std::string& saved) {
    std::string out;
    for (char c : saved)
        if (c != ' ' && c != '\r') out += c;
    return out;
}

// b is a with one more character, one of those in made.
bool one_added(const std::string& a, const std::string& b, const std::string& made) {
    if (b.size() != a.size() + 1) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (made.find(b[i]) != std::string::npos && b.substr(0, i) + b.substr(i + 1) == a)
            return true;
    return false;
}

// b is a with one tab or character taken out (never a line end).
bool one_removed(const std::string& a, const std::string& b) {
    if (a.size() != b.size() + 1) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != '\n' && a.substr(0, i) + a.substr(i + 1) == b) return true;
    return false;
}

// b is a with one tab or character replaced by c.
bool one_replaced(const std::string& a, const std::string& b, char c) {
    if (a.size() != b.size()) return false;
    std::size_t diff = 0, at = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) ++diff, at = i;
    return diff == 1 && a[at] != '\n' && b[at] == c;
}

// b is a with one row taken out, or the last one emptied.
bool row_deleted(const std::string& a, const std::string& b) {
    std::vector<std::string> ra, rb;
    for (auto* v : {&ra, &rb}) {
        const std::string& s = v == &ra ? a : b;
        std::size_t from = 0;
        for (std::size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1)
            v->push_back(s.substr(from, nl - from));
    }
    for (std::size_t i = 0; i < ra.size(); ++i) {
        auto less = ra;
        less.erase(less.begin() + long(i));
        if (less == rb) return true;
    }
    auto emptied = ra;
    if (!emptied.empty()) emptied.back().clear();
    return emptied == rb;
}

// Whether the change from the text saved before a key to the one saved after
// it is that key's own: what it typed, or what it deleted, and nothing else.
bool own_change(int16_t key, bool insert, const std::string& before, const std::string& after) {
    const std::string a = marks(before), b = marks(after);
    switch (key) {
        case 'a':
        case 'b':
            return a == b || one_added(a, b, std::string(1, char(key))) ||
                   (!insert && one_replaced(a, b, char(key)));
        case ' ': return a == b || (!insert && one_removed(a, b));
        case Tab: return a == b || (insert && one_added(a, b, "\t"));
        case Del:
        case Bksp: return a == b || one_removed(a, b);
        case Enter: return insert ? one_added(a, b, "\n") : a == b;
        case AltD: return row_deleted(a, b);
        default: return a == b;
    }
}

}  // namespace

// Whatever editing key is pressed on whatever row, the file saved after it
// differs from the one saved before it only by what that key typed or
// deleted: no tab appears or vanishes on its own, no text is cut.
TEST_F(EditorTest, EveryEditingKeyChangesOnlyWhatItTypesOrDeletes) {
    const int16_t pool[] = {'a', 'b', ' ', Tab, Tab, ShiftTab, Ins, Del, Del, Bksp, Bksp, Enter,
                            Left, Right, Right, Right, Up, Down, Home, End, AltD};
    const std::string start = "ab\tcd\t\tX\r\n\tkey = 1\r\nabcdefg\tY\r\nabcdefgh\t\tZ\r\n" +
                              std::string(250, 'x') + "\r\nabcdefg\t" + std::string(246, 'x');
    std::vector<std::string> saved;
    con->before_key = [&] { saved.push_back(dir.read("T.TXT")); };
    std::mt19937 rng(29);
    for (int run = 0; run < 60; ++run) {
        Script keys{AltS};
        std::vector<int16_t> typed;
        std::string shown;
        for (int i = 0; i < 24; ++i) {
            int16_t k = pool[rng() % std::size(pool)];
            typed.push_back(k);
            keys.push_back(k);
            keys.push_back(AltS);
            shown += keys::name(k) + " ";
        }
        SCOPED_TRACE(shown);
        keys.insert(keys.end(), {AltL, "n", "T.TXT", Enter, AltS, Esc, "y", "n"});
        dir.write("T.TXT", start);
        saved.clear();
        ASSERT_EQ(edit("T.TXT", keys), kEditDone);
        // Read 2i+1 takes key i; the file then holds what the key before it
        // left, and read 2i+3 what key i left.
        bool insert = false;
        for (std::size_t i = 0; i < typed.size(); ++i) {
            ASSERT_TRUE(own_change(typed[i], insert, saved[2 * i + 1], saved[2 * i + 3]))
                << "key " << i << " (" << keys::name(typed[i]) << ")\nbefore: " << saved[2 * i + 1]
                << "\nafter:  " << saved[2 * i + 3];
            if (typed[i] == Ins) insert = !insert;
        }
        // Loaded again and saved, the text stays exactly as it was saved.
        std::size_t last = 2 * typed.size() + 1;
        ASSERT_GT(saved.size(), last + 6);
        EXPECT_EQ(saved[last + 6], saved[last]);
    }
    con->before_key = nullptr;
}

TEST_F(EditorTest, MessagesPausesAndBells) {
    dir.write("T.TXT", std::string(256, 'x') + "\r\nend");
    con->push({Down, Down, Ins, 'y', Up, 'y', Esc, 'y', 'n'});
    EXPECT_EQ(edit_file("T.TXT", 5, 10, 20, 70, kMenuEditSettings), kEditDone);
    EXPECT_TRUE(con->showed("At file end!"));
    EXPECT_TRUE(con->showed("No room on line!"));
    EXPECT_TRUE(con->showed("Are You Sure (Y/N)?"));
    EXPECT_TRUE(con->showed("Save (Y/N)?: "));
    EXPECT_EQ(con->bells, 2);
    EXPECT_FALSE(dir.exists("T.bak"));  // Esc, Y, N writes nothing
    EXPECT_EQ(dir.read("T.TXT"), std::string(256, 'x') + "\r\nend");

    dir.write("E.TXT", "");
    con->push({AltD, Esc, 'n', Esc, 'y', 'y'});
    EXPECT_EQ(edit_file("E.TXT", 5, 10, 20, 70, kMenuEditSettings), kEditDone);
    EXPECT_TRUE(con->showed("No rows left!"));
    EXPECT_TRUE(con->showed("File Saved!"));
    EXPECT_EQ(dir.read("E.TXT"), "\r\n");  // Esc, N went on; Esc, Y, Y saved
    EXPECT_TRUE(dir.exists("E.bak"));

    // Loading and saving each pause two seconds.
    int64_t start = con->now_ms;
    con->push({AltS, Esc, 'y', 'n'});
    EXPECT_EQ(edit_file("E.TXT", 5, 10, 20, 70, kMenuEditSettings), kEditDone);
    EXPECT_TRUE(con->showed("Loading..."));
    EXPECT_TRUE(con->showed("Saving..."));
    EXPECT_GE(con->now_ms - start, 4000);
    EXPECT_LT(con->now_ms - start, 4200);

    // A row more than the block table holds: nothing changes.
    std::string full = lines(1992, "");
    dir.write("FULL.TXT", full);
    con->bells = 0;
    con->push({Ins, Enter, AltS, Esc, 'y', 'n'});
    EXPECT_EQ(edit_file("FULL.TXT", 5, 10, 20, 70, kMenuEditSettings), kEditDone);
    EXPECT_TRUE(con->showed("Not enough memory!"));
    EXPECT_EQ(con->bells, 1);
    EXPECT_EQ(dir.read("FULL.TXT"), full);
}

TEST_F(EditorTest, TheWindowItsStatusLineAndTheScreenLeftBehind) {
    fill_pattern();
    std::vector<uint8_t> before(vram, vram + 4000);
    curlocat(3, 4);
    set_shadow(1, 8, 0, 0);
    dir.write("T.TXT", "ab\tX\r\n");
    EXPECT_EQ(edit("T.TXT", {Right, Right, Ins, Esc, "y", "n"}), kEditDone);
    ASSERT_GE(con->at_key.size(), 3u);
    auto& first = con->at_key[0];
    auto cell = [&](int r, int c) { return first.cells[std::size_t(2 * (r * 80 + c))]; };
    auto attr = [&](int r, int c) { return first.cells[std::size_t(2 * (r * 80 + c) + 1)]; };
    EXPECT_EQ(cell(5, 10), 0xC9);
    EXPECT_EQ(cell(19, 70), 0xBC);
    EXPECT_EQ(attr(5, 10), 0x4F);
    EXPECT_EQ(text_of(first.cells, 5, 37, 43), "\xCDT.TXT\xCD");  // centred on the frame
    EXPECT_EQ(text_of(first.cells, 6, 11, 20), "ab      X ");
    EXPECT_EQ(attr(6, 11), 0x1F);
    EXPECT_EQ(attr(18, 69), 0x1F);
    EXPECT_EQ(text_of(first.cells, 20, 10, 70), "1,1" + std::string(58, ' '));
    EXPECT_EQ(attr(20, 70), 0x4F);
    EXPECT_EQ(attr(21, 12), 0x08);  // the drop shadow
    EXPECT_EQ(attr(10, 72), 0x08);
    EXPECT_EQ(first.cursor, 6 << 8 | 11);
    EXPECT_EQ(first.shape.start, 6);
    // Over a tab byte the cursor is taller; in insert mode a block.
    EXPECT_EQ(con->at_key[2].shape.start, 3);
    EXPECT_EQ(text_of(con->at_key[2].cells, 20, 10, 12), "1,3");
    EXPECT_EQ(con->at_key[3].shape.start, 0);
    EXPECT_EQ(text_of(con->at_key[3].cells, 20, 58, 60), "Ins");
    // Leaving gives the screen, the cursor and its shape back.
    EXPECT_EQ(std::vector<uint8_t>(vram, vram + 4000), before);
    EXPECT_EQ(video_state.cursor, 3 << 8 | 4);
    EXPECT_EQ(cursor_shape().start, 6);
    EXPECT_FALSE(cursor_shape().hidden);
}

TEST_F(EditorTest, ANarrowWindowGetsAWidenedStatusLine) {
    fill_pattern();
    std::vector<uint8_t> before(vram, vram + 4000);
    con->status_row = 10;
    dir.write("T.TXT", "x\r\n");
    EXPECT_EQ(edit("T.TXT", {Ins, Esc, "y", "n"}, kMenuEditSettings, 5, 30, 10, 45), kEditDone);
    // 16 columns wide: the status line takes 28, from column 24.
    auto& seen = con->at_key[1].cells;
    EXPECT_EQ(text_of(seen, 10, 23, 52), char(before[2 * (10 * 80 + 23)]) + std::string("1,1") +
                                              std::string(12, ' ') + "Ins" +
                                              std::string(10, ' ') +
                                              char(before[2 * (10 * 80 + 52)]));
    EXPECT_EQ(std::vector<uint8_t>(vram, vram + 4000), before);
    EXPECT_EQ(edit_file("T.TXT", 5, 30, 25, 45, kMenuEditSettings), kEditBadArgument);
}

TEST_F(EditorTest, MovingAndFindingLandsWhereItShould) {
    const std::string forty = lines(40, "line ");
    struct Case {
        const char* what;
        std::string in;
        Script keys;
        const char* position;
    } cases[] = {
        {"PgDn scrolls a screenful", forty, {PgDn}, "14,1"},
        {"PgDn at the end goes to the last row", forty, {PgDn, PgDn, PgDn, PgDn}, "40,1"},
        {"Ctrl-End and PgUp", forty, {CtrlEnd, PgUp}, "27,1"},
        {"Ctrl-End then Ctrl-Home", forty, {CtrlEnd, Right, CtrlHome}, "1,1"},
        {"Down through a scroll", forty, {Down, Down, Down, Down, Down, Down, Down, Down, Down,
                                          Down, Down, Down, Down, Down, Down, Up}, "15,1"},
        {"End on a long line", std::string(200, 'a'), {End}, "1,201"},
        {"Right stops at column 256", std::string(256, 'a'), {End, Right, Right}, "1,256"},
        {"ab in aab is found at the second column", "aab\r\n", {AltF, "ab", Enter, "n"}, "1,2"},
        {"the search goes on across rows", "ab\r\nzz ab\r\nab",
         {AltF, "ab", Enter, "y", "y", "n"}, "3,1"},
        {"past the last match the cursor stays on it", "ab\r\nzz ab\r\n",
         {AltF, "ab", Enter, "y", "y"}, "2,4"},
        {"the search text is kept for the next search", "ab\r\nab",
         {AltF, "ab", Enter, "n", Right, AltF, Enter, "n"}, "2,1"},
        {"a search text longer than the rest is not found", "abc",
         {Right, AltF, "bcdefgh", Enter}, "1,2"},
        {"a match far down scrolls to it", forty, {AltF, "line 30", Enter, "n"}, "30,1"},
        {"a match never spans two rows", "ab\r\ncd", {AltF, "b  ", Enter, "n"}, "1,2"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        con->at_key.clear();
        dir.write("T.TXT", c.in);
        Script keys = c.keys;
        keys.insert(keys.end(), {Esc, "y", "n"});
        std::size_t n = 0;
        for (auto& k : c.keys) n += k.codes.size();
        EXPECT_EQ(edit("T.TXT", keys), kEditDone);
        EXPECT_EQ(position_at(n), c.position);
    }
    EXPECT_TRUE(con->showed("Text not found!!"));

    // A long row scrolls sideways: the cursor's column is on the right edge.
    con->at_key.clear();
    dir.write("T.TXT", std::string(199, 'a') + "b");
    EXPECT_EQ(edit("T.TXT", {End, Left, Esc, "y", "n"}), kEditDone);
    EXPECT_EQ(text_of(con->at_key[2].cells, 6, 67, 69), "ab ");
    EXPECT_EQ(con->at_key[2].cursor, 6 << 8 | 68);
}

TEST_F(EditorTest, TheFileNotFoundDialogue) {
    // Esc at the create question for the first file: nothing made, -8.
    fill_pattern();
    std::vector<uint8_t> before(vram, vram + 4000);
    EXPECT_EQ(edit("NEW.TXT", {Esc}), kEditCancelled);
    EXPECT_TRUE(con->showed("File not found!"));
    EXPECT_TRUE(con->showed("Create (Y/N/ESC) ? "));
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
    EXPECT_EQ(std::vector<uint8_t>(vram, vram + 4000), before);

    // N asks for another name; Y creates the file at once with 25 rows.
    dir.write("B.TXT", "bee\r\n");
    EXPECT_EQ(edit("NEW.TXT", {"x", "n", "B.TXT", Enter, Esc, "y", "n"}), kEditDone);
    EXPECT_TRUE(con->showed("Enter file name : "));
    EXPECT_EQ(edit("NEW.TXT", {"y", Esc, "y", "n"}), kEditDone);
    EXPECT_EQ(dir.read("NEW.TXT"), "");
    EXPECT_EQ(edit("NEW.TXT", {"hi", Esc, "y", "y"}), kEditDone);
    EXPECT_EQ(dir.read("NEW.TXT"), "hi\r\n");

    // No name: it is asked for first.
    EXPECT_EQ(edit("", {"B.TXT", Enter, "B", Esc, "y", "y"}), kEditDone);
    EXPECT_EQ(dir.read("B.TXT"), "Bee\r\n");

    // A file the block table cannot hold: another name is asked for.
    dir.write("BIG.TXT", lines(2000, ""));
    con->status.clear();
    EXPECT_EQ(edit("BIG.TXT", {"B.TXT", Enter, Esc, "y", "n"}), kEditDone);
    EXPECT_TRUE(con->showed("Not enough memory for file!"));
}

TEST_F(EditorTest, BackupsAndOutputNames) {
    struct Case {
        std::string name, backup;
    } names[] = {{"EVENT.INI", "EVENT.bak"}, {"README", "README.bak"},
                 {"d.x\\f.txt", "d.bak"}, {"X.BAK", "X.bak"}};
    for (auto& c : names) EXPECT_EQ(backup_name(c.name), c.backup) << c.name;

    dir.write("EVENT.INI", "old\r\n");
    dir.write("EVENT.bak", "older\r\n");
    EXPECT_EQ(edit("EVENT.INI", {"n", AltS, Esc, "y", "n"}), kEditDone);
    EXPECT_EQ(dir.read("EVENT.INI"), "nld\r\n");
    EXPECT_EQ(dir.read("EVENT.bak"), "old\r\n");

    // A file whose own name is its backup name is saved, not deleted.
    dir.write("X.BAK", "x\r\n");
    EXPECT_EQ(edit("X.BAK", {"y", AltS, Esc, "y", "n"}), kEditDone);
    EXPECT_EQ(dir.read("X.BAK"), "y\r\n");

    // Alt-R to a new name: that file is written, without a backup step.
    dir.write("A.TXT", "aaa\r\n");
    EXPECT_EQ(edit("A.TXT", {AltR, "NEW.TXT", Enter, AltS, Esc, "y", "n"}), kEditDone);
    EXPECT_TRUE(con->showed("Name changed !"));
    EXPECT_EQ(text_of(con->at_key.back().cells, 5, 36, 44), "\xCDNEW.TXT\xCD");
    EXPECT_EQ(dir.read("NEW.TXT"), "aaa\r\n");
    EXPECT_EQ(dir.read("A.TXT"), "aaa\r\n");
    EXPECT_FALSE(dir.exists("NEW.bak"));
    EXPECT_FALSE(dir.exists("A.bak"));

    // Alt-R to an existing name: the save keeps that file as its backup.
    dir.write("OTHER.TXT", "other\r\n");
    EXPECT_EQ(edit("A.TXT", {AltR, "other.txt", Enter, AltS, Esc, "y", "n"}), kEditDone);
    EXPECT_TRUE(con->showed("File already exists!"));
    EXPECT_EQ(dir.read("OTHER.TXT"), "aaa\r\n");  // the spelling on disk is kept
    EXPECT_EQ(dir.read("other.bak"), "other\r\n");
}

TEST_F(EditorTest, AFailedWritePutsTheOldFileBack) {
    std::string text = lines(300, "some line of the file ");
    dir.write("T.TXT", text);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 1000;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int st = edit("T.TXT", {"X", AltS, Esc, "y", "n"});
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(st, kEditDone);
    EXPECT_TRUE(con->showed("File Error!"));
    EXPECT_EQ(dir.read("T.TXT"), text);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"T.TXT"});
}

TEST_F(EditorTest, TabWidthAppliesToLaterLoadsAndSaves) {
    struct Case {
        Script answer;
        int width;
    } widths[] = {{{"4", Enter}, 4}, {{"0", Enter}, 8}, {{Enter}, 8}, {{"200"}, 5},
                  {{"-", "3", Enter}, 5}};
    dir.write("T.TXT", "x\r\n");
    for (auto& c : widths) {
        tab_width = 5;
        Script keys = {AltT};
        keys.insert(keys.end(), c.answer.begin(), c.answer.end());
        keys.insert(keys.end(), {Esc, "y", "n"});
        EXPECT_EQ(edit("T.TXT", keys), kEditDone);
        EXPECT_EQ(tab_width, c.width);
    }
    EXPECT_TRUE(con->showed("Reload the file to use new tab size!"));

    // After Alt-T 4 the loaded 8-byte run stays (and saves as two tabs); a
    // file loaded next expands its tab to 4 bytes.
    tab_width = 8;
    dir.write("T.TXT", "\tX\r\n");
    dir.write("B.TXT", "\tX\r\n");
    con->at_key.clear();
    EXPECT_EQ(edit("T.TXT", {AltT, "4", Enter, AltS, AltL, "n", "B.TXT", Enter, Esc, "y", "n"}),
              kEditDone);
    EXPECT_EQ(con->at_key[3].cells[2 * (6 * 80 + 19)], 'X');
    EXPECT_EQ(con->at_key.back().cells[2 * (6 * 80 + 15)], 'X');
    EXPECT_EQ(dir.read("T.TXT"), "\t\tX\r\n");
}

TEST_F(EditorTest, AltLoadsAnotherFile) {
    dir.write("A.TXT", "aaa\r\n");
    dir.write("B.TXT", "bbb\r\n");
    // Save the first, then edit the second; declining to create keeps the
    // second; Esc at the create question leaves at once.
    EXPECT_EQ(edit("A.TXT", {"x", AltL, "y", "B.TXT", Enter, "z", AltL, "n", "C.TXT", Enter,
                             "n", AltS, AltL, "n", "D.TXT", Enter, Esc}),
              kEditDone);
    EXPECT_EQ(dir.read("A.TXT"), "xaa\r\n");
    EXPECT_EQ(dir.read("B.TXT"), "zbb\r\n");
    EXPECT_FALSE(dir.exists("C.TXT"));
    EXPECT_FALSE(dir.exists("D.TXT"));
    EXPECT_TRUE(con->showed("File Load Successful!"));
    EXPECT_EQ(text_of(con->at_key.back().cells, 5, 37, 43), "\xCD" "B.TXT\xCD");
}

TEST_F(EditorTest, TheMainMenuEditsBothFiles) {
    dir.write("tarn.ini", "address DEMO01\r\n");
    dir.write("event.ini", "; events\r\n");
    con->push({'c', 'e', Esc, 'y', 'n', 'e', 'e', '#', Esc, 'y', 'y', 'q'});
    EXPECT_EQ(run(), 0);
    ASSERT_GE(con->at_key.size(), 9u);
    EXPECT_EQ(text_of(con->at_key[2].cells, 5, 35, 44), "\xCDTARN.INI\xCD");
    EXPECT_EQ(text_of(con->at_key[2].cells, 6, 11, 24), "address DEMO01");
    EXPECT_EQ(text_of(con->at_key[7].cells, 5, 35, 45), "\xCD" "EVENT.INI\xCD");
    EXPECT_TRUE(con->at_key[5].shape.hidden);  // back on the menu, cursor hidden
    EXPECT_EQ(dir.read("tarn.ini"), "address DEMO01\r\n");
    EXPECT_EQ(dir.read("event.ini"), "# events\r\n");
}

TEST_F(EditorTest, AViewerShowsButDoesNotChange) {
    EditSettings viewer = kMenuEditSettings;
    viewer.editable = 0;
    dir.write("T.TXT", "abc\r\n");
    EXPECT_EQ(edit("T.TXT", {"x", Ins, Del, AltD, AltS, Enter, Esc, "y"}, viewer), kEditDone);
    EXPECT_EQ(dir.read("T.TXT"), "abc\r\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"T.TXT"});
}

}  // namespace
