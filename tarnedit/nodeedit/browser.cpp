// The browser of the compiled FidoNet nodelist (rezevavo.dat with its index
// rezevavo.idx), and the prompt box it asks its questions with.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "nodeedit/common.h"
#include "nodeedit/images.h"
#include "nodeedit/nodeedit.h"
#include "nodeedit/nodefile.h"
#include "formats/records.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/timing.h"
#include "screen/video.h"
#include "screen/widgets.h"
#include "screen/window.h"

namespace tarn::edit {

int prompt_box(int row, int col, const char* const* lines, int n, int fg, int bg, int frame,
               int in_row, int in_col, int length, char* buffer, int mode, int kind,
               const char* picture) {
    int margin = frame ? 2 : 0;
    int width = in_col + length + margin;
    for (int i = 0; i < n; ++i) width = std::max(width, int(std::strlen(lines[i])));
    // Measured against the screen's last row and column.
    if (row + n + 1 > kRows - 1 || col + width > kCols - 1) return -2;
    int crow, ccol;
    curget(crow, ccol);
    Window* w = win_open(row, col, n + 1, width, fg, bg, frame, fg, bg, "", fg, bg, "", fg, bg);
    if (!w) return -1;
    for (int i = 0; i < n; ++i) {
        win_gotoxy(i, 0);
        win_puts(w, lines[i]);
    }
    cursor_on();
    win_gotoxy(in_row, in_col);
    screen::Waiting waiting(screen::lines_named(lines, n));
    field_input(length, buffer, mode, 0, 0, 0, 0, kind, picture);
    win_close(w);
    curlocat(crow, ccol);
    return int(std::strlen(buffer));
}

namespace {

constexpr const char* kFidoData = "rezevavo.dat";
constexpr const char* kFidoIndex = "rezevavo.idx";
constexpr const char* kLinker = "linker.ctl";
constexpr uint32_t kRecordSize = rezevavo::size, kEntrySize = fidoidx_entry::size;
// The searches read their files in pieces of this many records or entries.
constexpr uint32_t kNamePiece = 100, kAddressPiece = 50;

constexpr int kFieldFg = 14, kFieldBg = 1;

enum class LastFind { none, name, address };

// What the browser keeps for the whole run of the program.
struct BrowserState {
    int current = -1;  // the record shown
    bool shown = false;
    long zone = 0, net = 0, node = 0;
    std::string phone, sysop;
    LastFind last_find = LastFind::none;
    char name[27] = {};
    int find_net = 0, find_node = 0;
    int find_zone = -1;  // -1: any zone (net/node was typed without one)
};
BrowserState g_state;

// A net or node number typed at the find prompt: its digits are read only
// while the number is below this, so a long run of them cannot wrap round
// onto a real address.
constexpr uint32_t kAddressDigitsStop = 1000000;

int address_number(const char* s) { return text::leading_number(s, kAddressDigitsStop); }

bool read_fido(int k, rezevavo& r) {
    uint8_t image[kRecordSize];
    if (!read_record(kFidoData, kRecordSize, k, image)) return false;
    r = rezevavo::decode(image, kRecordSize);
    return true;
}

// Reads a file in pieces from item start on and gives each whole item to
// match; the number of the first item it accepts, or -1.
template <class Match>
int scan(const char* file, uint32_t item, uint32_t per_piece, int start, Match match) {
    if (start < 0) start = 0;
    int16_t fd;
    if (dos::openfil(file, dos::kRead, fd) != dos::kOk) return -1;
    int32_t pos;
    int found = -1;
    if (dos::seekfil(fd, dos::kFromStart, int32_t(start) * int32_t(item), pos) == dos::kOk) {
        std::string piece(item * per_piece, '\0');
        int k = start;
        for (;;) {
            uint32_t got = 0;
            if (dos::readfil(fd, uint32_t(piece.size()), piece.data(), got) != dos::kOk) break;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(piece.data());
            for (uint32_t off = 0; off + item <= got && found < 0; off += item, ++k)
                if (match(p + off)) found = k;
            if (found >= 0 || got < piece.size()) break;
        }
    }
    dos::closefil(fd);
    return found;
}

void tell(const char* text) {
    const char* lines[] = {text};
    char reply[2] = {};
    prompt_box(8, 22, lines, 1, 7, 0, 2, 1, 1, 1, reply, 1, -1, "");
}

// Asks one question with an answer of length characters on the prompt's own
// line; the answer's first character, upper-cased.
int ask(const char* question, int fg, int bg, int in_col, int length) {
    const char* lines[] = {question};
    char answer[3] = {};
    prompt_box(8, 22, lines, 1, fg, bg, 2, 0, in_col, length, answer, 1, -1, "");
    return upper(uint8_t(answer[0]));
}

// Appends the line "net/node address" for a system to linker.ctl. Status 0,
// or the code of the failure; opened tells whether the file was opened.
int16_t add_link_line(const node_record& r, bool& opened) {
    char line[80] = {};
    std::snprintf(line, sizeof line, "%d/%d %s", int(r.echo_net), int(r.echo_node),
                  r.tove_address.substr(0, 15).c_str());
    dos::TextWriter out;
    opened = false;
    if (int16_t st = out.open(kLinker, true)) return st;
    opened = true;
    int16_t st = out.put(std::string(line) + "\n");
    int16_t closed = out.close();
    return st ? st : closed;
}

class Browser {
public:
    Browser(const uint8_t* screen, int last) : screen_(screen), last_(last) {}

    void enter() {
        memtoscr(kCells, 0, screen_);
        if (g_state.shown) show_fields();
        show(g_state.current + 1);
    }

    void run() {
        for (;;) {
            cursor_off();
            int code;
            for (;;) {
                show_time();
                if (menukey(code) >= 0) break;
                delay_key(0, 0, 0, 20);
            }
            if (code == keys::kEsc) return;
            // A scan code acts as the letter of the same value: G, K, M and O
            // are Home, Left, Right and End.
            switch (upper(code)) {
                case 'A': add(); break;
                case 'F': find(); break;
                case 'G': show(0); break;
                case 'K': show(g_state.current - 1); break;
                case 'M': show(g_state.current + 1); break;
                case 'N': next(); break;
                case 'O': show(last_); break;
                default: break;
            }
        }
    }

private:
    // Shows record k and makes it the current one; when it cannot be read,
    // the current record and the screen stay as they were.
    bool show(int k) {
        rezevavo r;
        if (!read_fido(k, r)) return false;
        g_state.current = k;
        g_state.shown = true;
        g_state.zone = r.zone;
        g_state.net = r.net;
        g_state.node = r.node;
        g_state.phone = r.phone.substr(0, 15);
        g_state.sysop = r.sysop;
        memtoscr(kCells, 0, screen_);
        show_fields();
        return true;
    }

    static void field(int row, int col, int blank) {
        curlocat(row, col);
        if (blank) wrtch(blank, ' ');
    }

    void show_fields() {
        field(5, 7, 3);
        colrprtf(0, kFieldFg, kFieldBg, "%3ld", g_state.zone);
        field(5, 18, 4);
        colrprtf(0, kFieldFg, kFieldBg, "%5ld", g_state.net);
        field(5, 31, 4);
        colrprtf(0, kFieldFg, kFieldBg, "%5ld", g_state.node);
        field(5, 58, 15);
        colrprtf(0, kFieldFg, kFieldBg, "%-15.15s", g_state.phone.c_str());
        field(7, 15, 26);
        colrprtf(0, kFieldFg, kFieldBg, "%-26.26s", g_state.sysop.c_str());
        field(17, 66, 0);
        colrprtf(0, 14, 5, "%-5d", g_state.current);
    }

    static void show_time() {
        int h, m, s, hs;
        dos::sysitime(h, m, s, hs);
        curlocat(22, 61);
        colrprtf(0, 15, 4, "%02d:%02d:%02d", h, m, s);
    }

    void find() {
        if (ask("By <N>ame or <A>ddress ?          ", 7, 0, 24, 2) == 'N') {
            static const char* const lines[] = {" Enter Name                  "};
            prompt_box(8, 22, lines, 1, 7, 0, 2, 1, 1, 26, g_state.name, 1, -1, "");
            g_state.last_find = LastFind::name;
        } else {
            static const char* const lines[] = {" Enter Net/Node "};
            char text[11] = {};
            prompt_box(8, 30, lines, 1, 15, 0, 2, 1, 2, 10, text, 1, -1, "");
            // zone:net/node, or net/node in any zone. Without a slash the
            // node is 0: the net's host.
            const char* slash = std::strchr(text, '/');
            const char* colon = std::strchr(text, ':');
            if (slash && colon > slash) colon = nullptr;
            g_state.find_zone = colon ? address_number(text) : -1;
            g_state.find_net = address_number(colon ? colon + 1 : text);
            g_state.find_node = slash ? address_number(slash + 1) : 0;
            g_state.last_find = LastFind::address;
        }
        next();
    }

    // Repeats the last find from the record after the current one.
    void next() {
        int start = g_state.current + 1;
        if (g_state.last_find == LastFind::name) {
            int k = scan(kFidoData, kRecordSize, kNamePiece, start, [](const uint8_t* p) {
                return text::begins_blind(rezevavo::decode(p, kRecordSize).sysop, g_state.name);
            });
            if (k < 0 || !show(k)) tell(" Name Not Found, Press Return ");
        } else if (g_state.last_find == LastFind::address) {
            int k = scan(kFidoIndex, kEntrySize, kAddressPiece, start, [](const uint8_t* p) {
                fidoidx_entry e = fidoidx_entry::decode(p, kEntrySize);
                return e.net == g_state.find_net && e.node == g_state.find_node &&
                       (g_state.find_zone < 0 || e.zone == g_state.find_zone);
            });
            if (k < 0 || !show(k)) tell(" Address Not Found, Press Return ");
        }
    }

    void add() {
        if (!g_state.shown) return;  // an empty list has no system to add
        node_record r;
        r.quality = 10;
        r.non_tove = ask("[F]ido or [T]OVE System ?   ", 15, 1, 26, 1) == 'F' ? 1 : 0;
        static const char* const kSessionTypes[] = {"TOVE/Wazoo", "Wazoo Only", "FSC001"};
        int pick = popup_list(8, 26, kSessionTypes, 3, 15, 1, -2, " Session Type ", 0, nullptr);
        r.session_type = pick == result::kPopupSecond ? 2 : pick == result::kPopupThird ? 3 : 1;
        r.name = g_state.sysop;
        r.system = g_state.sysop;
        r.tove_address = g_state.phone;
        r.echo_zone = int16_t(g_state.zone);
        r.echo_net = uint16_t(g_state.net);
        r.echo_node = uint16_t(g_state.node);
        bool link = ask("Add to Linker.CTL <y/N> ?    ", 15, 1, 26, 1) == 'Y';
        // The linker.ctl line names a system of the list: it is written
        // only once the record is there.
        bool opened;
        if (nodefile::append(r, opened) != dos::kOk) {
            tell(opened ? " Cannot write Nodelist.DAT, press Return "
                        : " Cannot open Nodelist.DAT, press Return ");
            return;
        }
        if (link && add_link_line(r, opened) != dos::kOk)
            tell(opened ? " Cannot write Linker.CTL, press Return "
                        : " Cannot open Linker.CTL, press Return ");
        tell(" Added to TOVE Nodelist, press Return ");
    }

    const uint8_t* screen_;
    int last_;
};

}  // namespace

void reset_fido_browser() { g_state = BrowserState(); }

void browse_fido_nodelist() {
    uint32_t size = 0;
    dos::filesize(kFidoData, size);
    int last = int(size / kRecordSize) - 1;
    std::unique_ptr<uint8_t[]> screen(new (std::nothrow) uint8_t[kCells * 2]);
    if (!screen) std::exit(1);
    const std::vector<uint8_t>& image = browser_image();
    scr_unpack(screen.get(), kCells * 2, image.data(), image.size());
    qvideo();
    Browser b(screen.get(), last);
    b.enter();
    b.run();
}

}  // namespace tarn::edit
