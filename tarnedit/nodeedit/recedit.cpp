// The record editor of nodelist.dat: one record at a time in a fixed form
// that fills the screen.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "dosserv/dosserv.h"
#include "nodeedit/common.h"
#include "nodeedit/images.h"
#include "nodeedit/nodeedit.h"
#include "nodeedit/nodefile.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/video.h"
#include "screen/widgets.h"
#include "screen/window.h"

namespace tarn::edit {

namespace {

enum class Kind { text, number, flag };

struct FormField {
    int row, col, width;
    Kind kind;
    const char* format;
};

// The fields in editing order.
enum Field {
    kName, kSystem, kAddress, kZone, kNet, kNode, kSessionType, kNonTove, kLocal, kPredial,
    kSessionPassword, kSystemPassword, kSoftwareId, kEchomail, kMatrix, kFileAttach,
    kCallsTo, kConnectTo, kBytesSent, kCallsFrom, kConnectFrom, kBytesRcvd, kFilesRequested,
    kBytesRequested, kQuality, kFieldCount
};

constexpr FormField kFields[kFieldCount] = {
    {3, 20, 26, Kind::text, "%-26.26s"},   {4, 20, 30, Kind::text, "%-30.30s"},
    {6, 20, 13, Kind::text, "%-13.13s"},   {7, 20, 5, Kind::number, "%5ld"},
    {7, 26, 5, Kind::number, "%5ld"},      {7, 32, 5, Kind::number, "%-5ld"},
    {9, 32, 1, Kind::number, "%1ld"},      {10, 32, 1, Kind::flag, "%c"},
    {11, 32, 1, Kind::flag, "%c"},         {12, 32, 40, Kind::text, "%-40.40s"},
    {14, 34, 8, Kind::text, "%-8.8s"},     {15, 34, 10, Kind::text, "%-10.10s"},
    {16, 34, 15, Kind::text, "%-15.15s"},  {18, 20, 1, Kind::flag, "%c"},
    {18, 43, 1, Kind::flag, "%c"},         {18, 66, 1, Kind::flag, "%c"},
    {20, 24, 5, Kind::number, "%5ld"},     {20, 51, 5, Kind::number, "%5ld"},
    {20, 70, 8, Kind::number, "%8ld"},     {21, 24, 5, Kind::number, "%5ld"},
    {21, 51, 5, Kind::number, "%5ld"},     {21, 70, 8, Kind::number, "%8ld"},
    {23, 28, 5, Kind::number, "%5ld"},     {23, 46, 8, Kind::number, "%8ld"},
    {23, 74, 2, Kind::number, "%2ld"},
};

constexpr int kValueFg = 0, kValueBg = 6;
constexpr int kFlagYes = 1, kFlagNo = 2;

// One value per field. A text keeps what its record field holds even where
// the form shows less (a 15-character TOVE Address copied from the FidoNet
// list), so that saving an unedited field loses nothing.
struct FormValue {
    char text[41];
    int32_t number;
    int flag;
};

struct Form {
    FormValue v[kFieldCount] = {};

    void set_text(Field f, const std::string& s) {
        std::size_t n = s.size() < sizeof v[f].text - 1 ? s.size() : sizeof v[f].text - 1;
        std::memcpy(v[f].text, s.data(), n);
        v[f].text[n] = '\0';
    }
    void set_flag(Field f, long record_value) { v[f].flag = record_value ? kFlagYes : kFlagNo; }
    int stored_flag(Field f) const { return v[f].flag == kFlagYes ? 1 : 0; }
};

Form form_of(const node_record& r) {
    Form f;
    f.set_text(kName, r.name);
    f.set_text(kSystem, r.system);
    f.set_text(kAddress, r.tove_address);
    f.set_text(kPredial, r.predial);
    f.set_text(kSessionPassword, r.session_password);
    f.set_text(kSystemPassword, r.system_password);
    f.set_text(kSoftwareId, r.software_id);
    f.v[kZone].number = r.echo_zone;
    f.v[kNet].number = r.echo_net;
    f.v[kNode].number = r.echo_node;
    f.v[kSessionType].number = r.session_type;
    f.v[kCallsTo].number = r.calls_to;
    f.v[kConnectTo].number = r.connect_time_to;
    f.v[kBytesSent].number = r.bytes_sent;
    f.v[kCallsFrom].number = r.calls_from;
    f.v[kConnectFrom].number = r.connect_time_from;
    f.v[kBytesRcvd].number = r.bytes_rcvd;
    f.v[kFilesRequested].number = r.files_requested;
    f.v[kBytesRequested].number = r.bytes_requested;
    f.v[kQuality].number = r.quality;
    f.set_flag(kNonTove, r.non_tove);
    f.set_flag(kLocal, r.local_system);
    f.set_flag(kEchomail, r.echomail_allowed);
    f.set_flag(kMatrix, r.matrix_allowed);
    f.set_flag(kFileAttach, r.file_attach_allowed);
    return f;
}

// The record of a form: texts cut to their record fields, numbers to the
// widths of theirs, flags stored as 1 for Y and 0 otherwise.
node_record record_of(const Form& f) {
    node_record r;
    r.name = f.v[kName].text;
    r.system = f.v[kSystem].text;
    r.tove_address = f.v[kAddress].text;
    r.predial = f.v[kPredial].text;
    r.session_password = f.v[kSessionPassword].text;
    r.system_password = f.v[kSystemPassword].text;
    r.software_id = f.v[kSoftwareId].text;
    r.echo_zone = int16_t(f.v[kZone].number);
    r.echo_net = uint16_t(f.v[kNet].number);
    r.echo_node = uint16_t(f.v[kNode].number);
    r.session_type = int16_t(f.v[kSessionType].number);
    r.calls_to = uint16_t(f.v[kCallsTo].number);
    r.connect_time_to = uint16_t(f.v[kConnectTo].number);
    r.bytes_sent = f.v[kBytesSent].number;
    r.calls_from = uint16_t(f.v[kCallsFrom].number);
    r.connect_time_from = uint16_t(f.v[kConnectFrom].number);
    r.bytes_rcvd = f.v[kBytesRcvd].number;
    r.files_requested = uint16_t(f.v[kFilesRequested].number);
    r.bytes_requested = f.v[kBytesRequested].number;
    r.quality = int8_t(f.v[kQuality].number);
    r.non_tove = int16_t(f.stored_flag(kNonTove));
    r.local_system = uint8_t(f.stored_flag(kLocal));
    r.echomail_allowed = int16_t(f.stored_flag(kEchomail));
    r.matrix_allowed = uint8_t(f.stored_flag(kMatrix));
    r.file_attach_allowed = uint8_t(f.stored_flag(kFileAttach));
    return r;
}

void show_values(const Form& f) {
    for (int i = 0; i < kFieldCount; ++i) {
        const FormField& s = kFields[i];
        curlocat(s.row, s.col);
        wrtch(s.width, ' ');
        switch (s.kind) {
            case Kind::text:
                picture_print("", 0, kValueFg, kValueBg, s.format, f.v[i].text);
                break;
            case Kind::number:
                colrprtf(0, kValueFg, kValueBg, s.format, long(f.v[i].number));
                break;
            case Kind::flag: {
                int v = f.v[i].flag;
                colrprtf(0, kValueFg, kValueBg, s.format, v == kFlagYes ? 'Y' : v ? 'N' : ' ');
                break;
            }
        }
    }
}

// Edits the fields from the first until a field is ended with Ctrl-Enter.
void edit_form(Form& f, const uint8_t* picture) {
    int cur = 0;
    cursor_on();
    screen::Waiting waiting("the record form");
    for (;;) {
        if (cur == 0) memtoscr(kCells, 0, picture);
        show_values(f);
        const FormField& s = kFields[cur];
        curlocat(s.row, s.col);
        int key = 0;
        switch (s.kind) {
            case Kind::text:
                key = field_input(s.width, f.v[cur].text, 0, 0, 0, 0, 0, 0, "");
                break;
            case Kind::number: {
                long value = f.v[cur].number;
                key = long_input(s.width, value, 0, 0, keys::kCtrlEnter, 0);
                f.v[cur].number = int32_t(value);
                break;
            }
            case Kind::flag:
                key = yn_input(f.v[cur].flag, 0, kValueFg, kValueBg, keys::kCtrlEnter);
                break;
        }
        switch (key) {
            case keys::kCtrlEnter:
                return;
            case keys::kPgDn: case keys::kCtrlEnd:
                cur = kFieldCount - 1;
                break;
            case keys::kPgUp: case keys::kCtrlHome:
                cur = 0;
                break;
            case keys::kUp: case keys::kShiftTab:
                cur = cur == 0 ? kFieldCount - 1 : cur - 1;
                break;
            default:
                cur = cur == kFieldCount - 1 ? 0 : cur + 1;
        }
    }
}

// The first position at which text occurs in name, letters compared without
// regard to case; -1 when it does not occur.
int find_in_name(const char* text, const std::string& name) {
    std::size_t at = text::find_blind(name, text);
    return at == std::string::npos ? -1 : int(at);
}

class RecordEditor {
public:
    explicit RecordEditor(const uint8_t* picture) : picture_(picture) {}

    void run() {
        for (;;) {
            show(c_);
            cursor_off();
            int code;
            if (kbd_read(code)) {
                step(-code);
                continue;
            }
            switch (upper(code)) {
                case keys::kEsc: return;
                // With no record, only Add and Help act.
                case 'E': if (n_ > 0) edit(); break;
                case 'A': add(); break;
                case 'D': if (n_ > 0) remove(); break;
                case 'F': find(); break;
                case 'H': help(); break;
                default: break;
            }
        }
    }

private:
    void step(int key) {
        switch (key) {
            case keys::kHome: if (n_ > 0) c_ = 0; break;
            case keys::kEnd: if (n_ > 0) c_ = n_ - 1; break;
            case keys::kLeft: if (c_ > 0) --c_; break;
            case keys::kRight: if (c_ < n_ - 1) ++c_; break;
            default: break;
        }
    }

    // Shows record n, or an empty form when it cannot be read.
    void show(int n) {
        node_record r;
        form_ = nodefile::read(n, r) ? form_of(r) : Form();
        show_values(form_);
    }

    void save(int n) {
        nodefile::write(n, record_of(form_));
        n_ = nodefile::count();
    }

    void edit() {
        edit_form(form_, picture_);
        static const char* const question[] = {" Record has been Modified !", "",
                                               "      Save changes ?"};
        if (msgbox(1, 6, 25, -2, 11, 4, 4, 11, question, 3) == result::kMsgboxOk) save(c_);
    }

    void add() {
        bool was_empty = n_ == 0;
        form_ = Form();
        form_.v[kLocal].flag = kFlagNo;
        form_.v[kQuality].number = 10;
        edit_form(form_, picture_);
        save(n_);
        if (was_empty) c_ = 0;
    }

    void remove() {
        if (int16_t st = nodefile::remove(c_); st != dos::kOk) {
            // The list stays as it was; the failure is told.
            char line[64];
            std::snprintf(line, sizeof line, " Record not deleted (DOS error %d)", int(st));
            if (!::isatty(2)) std::fprintf(stderr, "tarnedit: %s\n", line + 1);
            // On the free row above the form, until a key is pressed.
            curlocat(1, 0);
            colrprtf(0, 15, 4, "%-80s", line);
            int code;
            kbd_read(code);
            curlocat(1, 0);
            colrprtf(0, 7, 0, "%-80s", "");
        }
        n_ = nodefile::count();
        c_ = 0;
    }

    void find() {
        const FormField& s = kFields[kName];
        curlocat(s.row, s.col);
        wrtch(s.width, ' ');
        cursor_on();
        char text[27] = {};
        {
            screen::Waiting waiting("the name to find");
            field_input(s.width, text, 0, 0, 0, 0, 0, 0, "");
        }
        if (text[0] == '\0') return;
        int start = c_ == n_ - 1 ? 0 : c_ + 1;
        int k = nodefile::find(start, [&text](const node_record& r) { return find_in_name(text, r.name) >= 0; });
        if (k >= 0) c_ = k;
    }

    void help() {
        const std::vector<uint8_t>& pic = help_picture();
        Window* w = win_shos(3, 24, pic.data(), pic.size(), 15, 4);
        if (!w) return;
        int code;
        kbd_read(code);
        win_close(w);
    }

    const uint8_t* picture_;
    int n_ = nodefile::count();
    int c_ = 0;
    Form form_;
};

}  // namespace

void edit_tove_nodelist() {
    if (!dos::filexist(nodefile::kName)) {
        int16_t fd;
        if (dos::creatfil(nodefile::kName, 0, fd) == dos::kOk) dos::closefil(fd);
    }
    std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[kCells * 2]);
    if (!picture) std::exit(0);
    const std::vector<uint8_t>& image = form_image();
    scr_unpack(picture.get(), kCells * 2, image.data(), image.size());
    qvideo();
    memtoscr(kCells, 0, picture.get());
    RecordEditor(picture.get()).run();
}

}  // namespace tarn::edit
