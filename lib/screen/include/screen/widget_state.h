// The edit states of the widgets, apart from the screen. Each widget keeps
// what a key changes in one of these and hands every key to apply_key, which
// only changes the state and says what became of the key; the widget then
// draws what changed. So the key rules can be run without a screen.
#pragma once

#include <cstdint>
#include <vector>

namespace tarn {

// What a key did.
enum class Step : uint8_t {
    kGoOn,     // taken, or ignored: the widget stays open
    kRefused,  // refused: the widget beeps and stays as it was
    kDone,     // the widget ends; its result is in the state
};

// The hot keys of a list of texts (see hot_key). They count only when all
// differ.
class HotKeys {
public:
    void add(const char* text);
    // The index of the text whose hot key the typed key is, -1 for none.
    int find(int key) const;
    // For a key no other rule of a list took: kDone and index set for a hot
    // key, kGoOn for a key the key reader refused already (code 0),
    // kRefused for the rest.
    Step choose(int key, int& index) const;

private:
    std::vector<int> keys_;
    bool distinct_ = true;
};

// --- Menus and boxes ---------------------------------------------------------------

// The highlight on the menu bar. Space counts as Right.
struct BarChoice {
    enum Command : uint8_t {
        kNone,    // nothing to do
        kMoved,   // the highlight moved (in dropped mode its pull-down opens)
        kSelect,  // the current heading is selected (Enter or its hot key)
    };
    int n = 1;    // headings
    int cur = 0;  // the current heading
    Command command = kNone;

    void move(int dir) { cur = (cur + dir + n) % n; }
};
// kDone for Esc.
Step apply_key(BarChoice& s, const HotKeys& hot, int key);

// The items a pull-down shows and its highlight. Space counts as Down.
struct PulldownView {
    enum Change : uint8_t {
        kSame,      // the same items on the same rows
        kRowsDown,  // one row down: a new first item on top
        kRowsUp,    // one row up: a new item on the last row
        kAll,       // other items throughout
    };
    int nitems = 0, nshown = 1;
    int first = 0;  // the item on the first row
    int row = 0;    // the highlighted row
    int result = 0;  // an item index or a PulldownResult
    Change change = kSame;

    int current() const { return first + row; }
    int last_row() const { return (nshown < nitems ? nshown : nitems) - 1; }
    void up();
    void down();
    void page_up();
    void page_down();
    void home();
    void end();
};
Step apply_key(PulldownView& s, const HotKeys& hot, int key);

// The highlight of a pick list. Space counts as Down; up and down wrap.
struct ListChoice {
    int n = 1;
    int cur = 0;
    int result = 0;  // an entry index or kListEsc
};
Step apply_key(ListChoice& s, const HotKeys& hot, int key);

// The focus among a message box's buttons.
struct ButtonChoice {
    int kind = 0;   // a MsgBoxKind
    int count = 2;  // buttons of the kind
    int focus = 0;
    int result = 0;  // the button chosen

    explicit ButtonChoice(int box_kind);
    void next() { focus = (focus + 1) % count; }
    void previous() { focus = (focus + count - 1) % count; }
};
Step apply_key(ButtonChoice& s, int key);

// --- Input fields -----------------------------------------------------------------------

// The working copy of field_input and the cursor in it. The field shows
// text[0 .. n) (a zero byte as a blank) on its first n cells and blanks
// after them.
struct FieldEdit {
    FieldEdit(int length, int mode, int kind, const char* picture, bool autoexit, bool upper,
              int exitkey);
    // Starts the edit on the text of buf (mode 0): at its end without a
    // picture or autoexit, else at the first cell.
    void load(const char* buf);
    // The caller's buffer gets the text (blanks for zero bytes) once changed.
    void commit(char* buf) const;
    // The cell the screen cursor stands on.
    int cursor_cell() const { return pos >= length ? length - 1 : pos; }

    int length;  // cells, 1-79, cut to the picture
    int mode, kind, exitkey;
    const char* picture;  // nullptr without one
    bool autoexit, upper;

    char text[81] = {};
    int n = 0;    // text length
    int pos = 0;  // the cursor index, 0 .. length
    bool changed = false;
    bool dirty = false;      // set by a key that changed what the field shows
    bool to_commit = false;  // set by an ending key: the caller's buffer gets the text
    int result = 0;          // the key that ended the edit

    // One per key.
    Step type(int key);
    Step finish(int key);
    Step backspace();
    Step del();
    Step ins();
    Step left();
    Step right();
    Step home();
    Step end();
    Step word_left();
    Step word_right();
    Step clear();

private:
    bool accepts(int at, int& c) const;
    bool blank_inside() const;
};
Step apply_key(FieldEdit& s, int key);

// The digits typed into num_input.
struct NumEntry {
    // What the key asks the widget to show at the cursor.
    enum Echo : uint8_t {
        kNoEcho,
        kEcho,         // the key, the cursor after it
        kEchoInPlace,  // the key, the cursor stays (the end character)
        kErase,        // the cursor back one cell, a blank there
    };
    int ndigits = 1, mask = 0, endchar = 0, delmode = 0;
    bool autoexit = true;

    char digits[8] = {};  // a sign and up to six digits
    int count = 0;
    int result = 0;  // the ending key or kNumFull
    Echo echo = kNoEcho;

    int value() const;
};
Step apply_key(NumEntry& s, int key);

// line_input's state: the caller's buffer is edited in place.
struct LineEdit {
    char* buf = nullptr;  // holds maxlen + 1 bytes
    int maxlen = 1, width = 1, mask = 0, endchar = 0, delmode = 0;
    bool block_full = true;

    int pos = 0;    // the cursor index in the text
    int first = 0;  // the text index on the field's first cell
    bool insert = false;
    bool dirty = false;  // set by a key that changed what the field shows
    int result = 0;      // the ending key or kLineFull

    int size() const;  // the text length, at most maxlen
    Step type(int key);
    Step end_char(int key);
    Step left();
    Step right();
    Step backspace();
    Step del();
};
Step apply_key(LineEdit& s, int key);

// Whether key is one of the keys an exit-key mask names (ExitKeyBits).
bool is_exit_key(int mask, int key);

}  // namespace tarn
