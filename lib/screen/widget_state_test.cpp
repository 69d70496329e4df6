// The widgets' key rules, run on their edit states without a screen.
#include "screen/widget_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/popup.h"
#include "screen/screen_testing.h"
#include "screen/widgets.h"

using namespace tarn;
using namespace tarn::keys;

namespace {

const char* step_name(Step s) {
    return s == Step::kGoOn ? "go on" : s == Step::kRefused ? "refused" : "done";
}

// Feeds keys until one ends the widget; returns the step of the last key fed.
template <class State, class... Extra>
Step feed(State& s, const std::vector<int>& keys, const Extra&... extra) {
    Step last = Step::kGoOn;
    for (int k : keys) {
        last = apply_key(s, extra..., k);
        if (last == Step::kDone) break;
    }
    return last;
}

HotKeys hot_keys(std::initializer_list<const char*> texts) {
    HotKeys h;
    for (const char* t : texts) h.add(t);
    return h;
}

TEST(HotKeys, FirstNonBlankUpperCasedAndOnlyWhenAllDiffer) {
    HotKeys h = hot_keys({"TOVE/Wazoo", "  wazoo Only", "FSC001"});
    EXPECT_EQ(h.find('t'), 0);
    EXPECT_EQ(h.find('W'), 1);
    EXPECT_EQ(h.find('w'), 1);
    EXPECT_EQ(h.find('x'), -1);
    EXPECT_EQ(h.find(0), -1);
    EXPECT_EQ(h.find(kUp), -1);
    // "Quit" and "query" share Q: no letter counts, not even F.
    HotKeys dup = hot_keys({"Quit", "query", "File"});
    EXPECT_EQ(dup.find('f'), -1);
}

TEST(BarChoice, MovesWrapAndSelects) {
    HotKeys hot = hot_keys({"Quit", "Configuration", "Events"});
    struct Case {
        std::vector<int> keys;
        int cur;
        BarChoice::Command command;
        Step step;
    };
    const Case cases[] = {
        {{kLeft}, 2, BarChoice::kMoved, Step::kGoOn},
        {{kRight, kSpace, kSpace}, 0, BarChoice::kMoved, Step::kGoOn},
        {{kRight, kEnter}, 1, BarChoice::kSelect, Step::kGoOn},
        {{'e'}, 2, BarChoice::kSelect, Step::kGoOn},
        {{kRight, kDown}, 1, BarChoice::kNone, Step::kRefused},
        {{kRight, 0}, 1, BarChoice::kNone, Step::kGoOn},
        {{kRight, kEsc}, 1, BarChoice::kNone, Step::kDone},
    };
    for (const auto& c : cases) {
        BarChoice s;
        s.n = 3;
        Step got = feed(s, c.keys, hot);
        EXPECT_EQ(s.cur, c.cur) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(s.command, c.command) << ::testing::PrintToString(c.keys);
        EXPECT_STREQ(step_name(got), step_name(c.step)) << ::testing::PrintToString(c.keys);
    }
}

TEST(PulldownView, ScrollsThroughMoreItemsThanRows) {
    HotKeys hot = hot_keys({"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8", "i9", "j10"});
    struct Case {
        int nitems, nshown;
        std::vector<int> keys;
        int first, row;
        PulldownView::Change change;  // of the last key
    };
    const Case cases[] = {
        {5, 3, {kDown, kDown}, 0, 2, PulldownView::kSame},
        {5, 3, {kDown, kDown, kSpace}, 1, 2, PulldownView::kRowsUp},
        // Down on the last item: the first row, which shows item 2.
        {5, 3, {kEnd, kDown}, 2, 0, PulldownView::kSame},
        // Up on the first item: the last row, which shows item 2, not item 4.
        {5, 3, {kUp}, 0, 2, PulldownView::kSame},
        {5, 3, {kEnd, kUp, kUp, kUp}, 1, 0, PulldownView::kRowsDown},
        {5, 3, {kEnd, kHome}, 0, 0, PulldownView::kAll},
        {5, 3, {kPgUp}, 0, 0, PulldownView::kSame},  // ignored on item 0
        {5, 3, {kPgDn}, 2, 2, PulldownView::kAll},   // no full page left: the end
        {10, 3, {kPgDn}, 3, 0, PulldownView::kAll},
        {10, 3, {kDown, kPgDn, kPgDn}, 6, 1, PulldownView::kAll},
        {10, 3, {kDown, kPgDn, kPgDn, kPgUp}, 3, 1, PulldownView::kAll},
        {10, 3, {kDown, kPgDn, kPgUp}, 0, 0, PulldownView::kAll},  // below two pages: the top
        {10, 3, {kEnd, kPgDn}, 7, 2, PulldownView::kSame},         // ignored on the last item
        {2, 3, {kUp}, 0, 1, PulldownView::kSame},  // fewer items than rows
    };
    for (const auto& c : cases) {
        PulldownView v;
        v.nitems = c.nitems;
        v.nshown = c.nshown;
        EXPECT_STREQ(step_name(feed(v, c.keys, hot)), "go on");
        std::string what = std::to_string(c.nitems) + " items " + ::testing::PrintToString(c.keys);
        EXPECT_EQ(v.first, c.first) << what;
        EXPECT_EQ(v.row, c.row) << what;
        EXPECT_EQ(v.change, c.change) << what;
    }

    struct End {
        std::vector<int> keys;
        Step step;
        int result;
    };
    const End ends[] = {
        {{kDown, kDown, kDown, kEnter}, Step::kDone, 3}, {{kLeft}, Step::kDone, kPullLeft},
        {{kRight}, Step::kDone, kPullRight},             {{kEsc}, Step::kDone, kPullEsc},
        {{'H'}, Step::kDone, 7},                         {{'z'}, Step::kRefused, 0},
        {{0}, Step::kGoOn, 0},
    };
    for (const auto& e : ends) {
        PulldownView v;
        v.nitems = 10;
        v.nshown = 3;
        EXPECT_STREQ(step_name(feed(v, e.keys, hot)), step_name(e.step))
            << ::testing::PrintToString(e.keys);
        EXPECT_EQ(v.result, e.result) << ::testing::PrintToString(e.keys);
    }
}

TEST(ListAndButtonChoice, KeysAndWrapping) {
    HotKeys hot = hot_keys({"TOVE/Wazoo", "Wazoo Only", "FSC001"});
    ListChoice l;
    l.n = 3;
    EXPECT_STREQ(step_name(feed(l, {kUp}, hot)), "go on");
    EXPECT_EQ(l.cur, 2);
    EXPECT_STREQ(step_name(feed(l, {kSpace, kEnter}, hot)), "done");
    EXPECT_EQ(l.result, 0);
    EXPECT_STREQ(step_name(feed(l, {'q'}, hot)), "refused");
    EXPECT_STREQ(step_name(feed(l, {kEsc}, hot)), "done");
    EXPECT_EQ(l.result, kListEsc);

    struct Case {
        int kind;
        std::vector<int> keys;
        int focus;
        Step step;
        int result;
    };
    const Case cases[] = {
        {kBoxYesNoCancel, {kLeft}, 2, Step::kGoOn, 0},
        {kBoxYesNoCancel, {kTab, kTab, kTab}, 0, Step::kGoOn, 0},
        {kBoxOkCancel, {'y'}, 1, Step::kGoOn, 0},  // a letter of another set moves on
        {kBoxOkCancel, {kShiftTab, 'o'}, 1, Step::kDone, 0},
        {kBoxYesNo, {'c', 'N'}, 1, Step::kDone, 1},
        {kBoxYesNoCancel, {'C'}, 0, Step::kDone, 2},
        {kBoxYesNo, {kEsc}, 0, Step::kRefused, 0},
        {kBoxYesNo, {0}, 0, Step::kRefused, 0},
    };
    for (const auto& c : cases) {
        ButtonChoice b(c.kind);
        Step got = feed(b, c.keys);
        std::string what = std::to_string(c.kind) + " " + ::testing::PrintToString(c.keys);
        EXPECT_EQ(b.focus, c.focus) << what;
        EXPECT_STREQ(step_name(got), step_name(c.step)) << what;
        EXPECT_EQ(b.result, c.result) << what;
    }
}

TEST(FieldEdit, KeyRules) {
    struct Case {
        const char* what;
        int length, mode, kind;
        const char* picture;
        bool autoexit, upper;
        const char* start;  // mode 0
        std::vector<int> keys;
        const char* text;  // blanks for zero bytes
        int pos;
        Step step;  // of the last key fed
    };
    const Case cases[] = {
        {"typing at the end of a full field replaces the last character", 3, 0, 0, "", false,
         false, "abc", {'x', 'y'}, "aby", 3, Step::kGoOn},
        {"a key outside 32-127 there is refused", 3, 0, 0, "", false, false, "abc", {200}, "abc",
         3, Step::kRefused},
        {"kind -1 keeps an extended key's low byte", 3, 0, kFieldAnyKey, "", false, false, "abc",
         {kF1}, "ab\xC5", 3, Step::kGoOn},
        {"Right past the end appends a blank", 5, 0, 0, "", false, false, "ab", {kRight, 'c'},
         "ab c", 4, Step::kGoOn},
        {"Right on the last cell is refused", 3, 0, 0, "", false, false, "a", {kRight, kRight},
         "a ", 2, Step::kRefused},
        {"with a picture Right stops at the end", 5, 0, kFieldNumeric, "X9999", false, false,
         "12", {kEnd, kRight}, "12", 2, Step::kRefused},
        {"Backspace inside the text closes the gap", 9, 0, 0, "", false, false, "abcdef",
         {kLeft, kLeft, kBackspace}, "abcef", 3, Step::kGoOn},
        {"Backspace at the start is refused", 9, 0, 0, "", false, false, "ab",
         {kHome, kBackspace}, "ab", 0, Step::kRefused},
        {"Del at the end is refused", 9, 0, 0, "", false, false, "ab", {kDel}, "ab", 2,
         Step::kRefused},
        {"Ins in a full field is refused", 2, 0, 0, "", false, false, "ab", {kHome, kIns}, "ab",
         0, Step::kRefused},
        {"Ctrl-Left to the start of the word", 20, 0, 0, "", false, false, "one two  three",
         {kCtrlLeft, kCtrlLeft}, "one two  three", 4, Step::kGoOn},
        {"Ctrl-Right to the next word", 20, 0, 0, "", false, false, "one two  three",
         {kHome, kCtrlRight, kCtrlRight}, "one two  three", 9, Step::kGoOn},
        {"Ctrl-Right on the last word stays", 20, 0, 0, "", false, false, "one two",
         {kLeft, kLeft, kCtrlRight}, "one two", 5, Step::kGoOn},
        {"Esc empties the field and goes on", 9, 0, 0, "", false, false, "abc", {kEsc, 'z'}, "z",
         1, Step::kGoOn},
        {"upper case as typed", 9, 1, 0, "", false, true, "", {'a', '1'}, "A1", 2, Step::kGoOn},
        {"autoexit ends on the last cell", 2, 1, 0, "", true, false, "", {'a', 'b', 'c'}, "ab",
         2, Step::kDone},
        {"a number starts with a digit or minus", 5, 1, kFieldNumeric, "X9999", false, false, "",
         {'a', '-', '4', 'x'}, "-4", 2, Step::kRefused},
        {"a number's picture X takes punctuation", 3, 1, kFieldNumeric, "9X", false, false, "",
         {'1', '.'}, "1.", 2, Step::kGoOn},
        {"a mode 2 field cannot be left empty", 5, 2, 0, "", false, false, "", {kEnter}, "", 0,
         Step::kRefused},
        {"a number with a blank inside cannot be left", 5, 1, kFieldNumeric, "XXXXX", false,
         false, "", {'4', ' ', '2', kEnter}, "4 2", 3, Step::kRefused},
        {"trailing blanks do not count as inside", 5, 1, kFieldNumeric, "XXXXX", false, false,
         "", {'4', '2', ' ', kTab}, "42 ", 3, Step::kDone},
    };
    for (const auto& c : cases) {
        FieldEdit f(c.length, c.mode, c.kind, c.picture, c.autoexit, c.upper, 0);
        if (c.mode == kFieldEdit) f.load(c.start);
        EXPECT_STREQ(step_name(feed(f, c.keys)), step_name(c.step)) << c.what;
        char out[81];
        std::memset(out, 'Z', sizeof out);
        FieldEdit committed = f;
        committed.changed = true;
        committed.commit(out);
        EXPECT_STREQ(out, c.text) << c.what;
        EXPECT_EQ(f.pos, c.pos) << c.what;
    }
}

TEST(FieldEdit, EndingKeysAndTheCallersBuffer) {
    FieldEdit f(10, kFieldEdit, kFieldNumeric, "X999999999", false, false, 'q');
    f.load("12");
    char buf[11] = "12";
    // Unchanged: nothing to copy even when leaving.
    EXPECT_STREQ(step_name(apply_key(f, kUp)), "done");
    EXPECT_EQ(f.result, kUp);
    f.commit(buf);
    EXPECT_STREQ(buf, "12");
    // A refused number still reaches the buffer; the exit key ends the edit.
    for (int k : {int(kEnd), int(kLeft), int(kIns)}) apply_key(f, k);
    EXPECT_STREQ(step_name(apply_key(f, 'q')), "refused");
    EXPECT_TRUE(f.to_commit);
    f.commit(buf);
    EXPECT_STREQ(buf, "1 2");
    for (int k : {int(kDel), int(kEnd), int('5')}) apply_key(f, k);
    EXPECT_STREQ(step_name(apply_key(f, 'q')), "done");
    EXPECT_EQ(f.result, 'q');
    f.commit(buf);
    EXPECT_STREQ(buf, "125");
}

TEST(NumEntry, DigitsSignDeletionAndEnds) {
    struct Case {
        int ndigits, delmode;
        bool autoexit;
        std::vector<int> keys;
        Step step;
        int value, result;
    };
    const Case cases[] = {
        {2, 0, true, {'2', '0'}, Step::kDone, 20, kNumFull},
        {2, 0, false, {'2', '0', '1'}, Step::kRefused, 20, 0},
        {3, 0, true, {'-', '-'}, Step::kRefused, 0, 0},  // the sign only first
        {3, 0, true, {'-', '4', '2', '7'}, Step::kDone, -427, kNumFull},
        {3, 0, true, {'5', kBackspace, '6', kEnter}, Step::kDone, 6, kEnter},
        {3, 1, true, {'5', kBackspace}, Step::kRefused, 5, 0},
        {3, 1, true, {'5', kDel, kEnter}, Step::kDone, 0, kEnter},
        {3, -1, true, {'5', kDel}, Step::kRefused, 5, 0},
        // Mode 2, both keys delete: the editor's tab-width prompt.
        {3, 2, true, {'5', '6', kBackspace, kEnter}, Step::kDone, 5, kEnter},
        {3, 2, true, {'5', '6', kDel, kEnter}, Step::kDone, 5, kEnter},
        {3, 0, true, {'7', '.'}, Step::kDone, 7, '.'},  // the end character
        {3, 0, true, {'7', kTab}, Step::kRefused, 7, 0},  // not in the mask
        {3, 0, true, {'7', 0}, Step::kGoOn, 7, 0},       // refused by the key reader
    };
    for (const auto& c : cases) {
        NumEntry e;
        e.ndigits = c.ndigits;
        e.delmode = c.delmode;
        e.autoexit = c.autoexit;
        e.mask = kExitEnter | kExitDown;
        e.endchar = '.';
        std::string what = ::testing::PrintToString(c.keys);
        EXPECT_STREQ(step_name(feed(e, c.keys)), step_name(c.step)) << what;
        EXPECT_EQ(e.value(), c.value) << what;
        EXPECT_EQ(e.result, c.result) << what;
    }
    NumEntry e;
    e.endchar = '.';
    apply_key(e, '.');
    EXPECT_EQ(e.echo, NumEntry::kEchoInPlace);
    EXPECT_TRUE(is_exit_key(kExitDown | kExitEnter, kDown));
    EXPECT_FALSE(is_exit_key(kExitDown | kExitEnter, kUp));
}

TEST(LineEdit, ScrollingTheViewAndTheLastPosition) {
    struct Case {
        const char* what;
        int maxlen, width, delmode;
        bool block_full, insert;
        const char* start;
        std::vector<int> keys;
        const char* text;
        int pos, first;
        Step step;
    };
    const Case cases[] = {
        {"typing past the field scrolls the view", 20, 4, 2, true, false, "", {'a', 'b', 'c', 'd'},
         "abcd", 4, 1, Step::kGoOn},
        {"Left at the left edge scrolls back", 20, 4, 2, true, false, "abcdef",
         {kLeft, kLeft, kLeft, kLeft}, "abcdef", 2, 2, Step::kGoOn},
        {"Backspace at the left edge keeps the view's characters", 20, 4, 2, true, false,
         "abcdef", {kLeft, kLeft, kLeft, kBackspace}, "abdef", 2, 2, Step::kGoOn},
        {"End shows the last width - 1 characters", 20, 4, 2, true, false, "abcdef",
         {kHome, kEnd}, "abcdef", 6, 3, Step::kGoOn},
        {"Right steps past the last character", 6, 9, 2, true, false, "abc", {kLeft, kRight},
         "abc", 3, 0, Step::kGoOn},
        {"but not at maxlen - 1 characters", 4, 9, 2, true, false, "abc", {kLeft, kRight}, "abc",
         2, 0, Step::kRefused},
        {"and not past the end", 6, 9, 2, true, false, "abc", {kRight}, "abc", 3, 0,
         Step::kRefused},
        {"the last position with block_full: stored, refused", 3, 9, 2, true, false, "ab",
         {'x', 'y'}, "aby", 2, 0, Step::kRefused},
        {"the last position without: the edit ends", 3, 9, 2, false, false, "ab", {'x'}, "abx",
         2, 0, Step::kDone},
        {"insert at maxlen is refused", 3, 9, 2, true, true, "abc", {kHome, 'x'}, "abc", 0, 0,
         Step::kRefused},
        {"insert moves the rest right", 9, 9, 2, true, true, "abc", {kHome, 'x'}, "xabc", 1, 0,
         Step::kGoOn},
        {"overwrite keeps the rest", 9, 9, 2, true, false, "abc", {kHome, 'x'}, "xbc", 1, 0,
         Step::kGoOn},
        {"the end character cuts the text after it", 9, 9, 2, true, false, "abcdef",
         {kHome, kRight, '.'}, "a.", 1, 0, Step::kDone},
        {"Backspace needs delmode 2 or -1", 9, 9, 1, true, false, "abc", {kBackspace}, "abc", 3,
         0, Step::kRefused},
        {"delmode -1 deletes backwards", 9, 9, -1, true, false, "abc", {kBackspace}, "ab", 2, 0,
         Step::kGoOn},
        {"Del needs delmode 1 or 2", 9, 9, -1, true, false, "abc", {kHome, kDel}, "abc", 0, 0,
         Step::kRefused},
        {"Del removes at the cursor", 9, 9, 1, true, false, "abc", {kHome, kDel}, "bc", 0, 0,
         Step::kGoOn},
        {"Tab outside the mask is ignored", 9, 9, 2, true, false, "abc", {kTab}, "abc", 3, 0,
         Step::kGoOn},
        {"Esc empties the line", 9, 4, 2, true, false, "abcdef", {kEsc}, "", 0, 0, Step::kGoOn},
    };
    for (const auto& c : cases) {
        char buf[32] = {};
        std::strcpy(buf, c.start);
        LineEdit e;
        e.buf = buf;
        e.maxlen = c.maxlen;
        e.width = c.width;
        e.delmode = c.delmode;
        e.block_full = c.block_full;
        e.insert = c.insert;
        e.mask = kExitEnter;
        e.endchar = '.';
        e.pos = e.size();
        if (e.pos >= e.width) e.first = e.pos - (e.width - 1);
        EXPECT_STREQ(step_name(feed(e, c.keys)), step_name(c.step)) << c.what;
        EXPECT_STREQ(buf, c.text) << c.what;
        EXPECT_EQ(e.pos, c.pos) << c.what;
        EXPECT_EQ(e.first, c.first) << c.what;
    }
}

TEST(PopUp, TakesDownWhatItSetUp) {
    using namespace tarn::test;
    fresh_screen();
    fill_pattern();
    std::vector<uint8_t> before(vram, vram + 4000);
    set_shadow(1, 8, 0, 0);
    curlocat(3, 4);
    menulevel = 0;
    {
        PopUp outer(5, 5, 4, 10);
        outer.take_cursor();
        ASSERT_TRUE(outer.reserve());
        outer.open(15, 1, -2);
        outer.enter_menu();
        EXPECT_EQ(ch_at(5, 5), 0xC9);
        EXPECT_EQ(attr_at(9, 7), 0x08);  // its shadow
        EXPECT_TRUE(cursor_shape().hidden);
        {
            PopUp inner(10, 30, 3, 10);
            inner.take_cursor();
            ASSERT_TRUE(inner.reserve());
            inner.open(14, 2, 0);
            inner.enter_menu();
            EXPECT_EQ(menulevel, 2);
        }
        // Only the outermost menu gives the cursor its shape back.
        EXPECT_EQ(menulevel, 1);
        EXPECT_TRUE(cursor_shape().hidden);
        EXPECT_EQ(ch_at(10, 30), before[2 * (10 * 80 + 30)]);
    }
    EXPECT_EQ(menulevel, 0);
    EXPECT_FALSE(cursor_shape().hidden);
    EXPECT_EQ(video_state.cursor, (3 << 8) | 4);
    EXPECT_EQ(std::vector<uint8_t>(vram, vram + 4000), before);

    {
        // Never saved: the cursor stays hidden and nothing is put back.
        PopUp unused(0, 0, 2, 2);
        unused.take_cursor();
    }
    EXPECT_TRUE(cursor_shape().hidden);
    {
        PopUp bar(2, 0, 3, 80);
        ASSERT_TRUE(bar.reserve());
        bar.keep_drawn();
        bar.open(15, 1, -1);
    }
    EXPECT_EQ(ch_at(2, 0), 0xDA);  // stays drawn
}

}  // namespace
