#include "compilers/inicomp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/actionbox.h"
#include "compilers/textnum.h"
#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "screen/console.h"
#include "screen/timing.h"
#include "screen/video.h"
#include "screen/window.h"
#include "util/strfilt.h"

namespace tarn::edit {

namespace {

// Keeps the low 16 bits, so 40000 is stored as -25536.
int16_t num16(const std::string& v) { return int16_t(text::leading_number(v)); }

// The parts of an address value, read left to right: each part is the
// number up to the next of its stop characters. A part is read only while
// the one before it ended at a stop character.
class AddressParts {
public:
    AddressParts(const std::string& value, std::size_t from) : value_(value), from_(from) {}
    bool more() const { return more_; }
    int16_t take(const char* stops) {
        // Empty stops let a part run to the end of the value, unless a NUL comes first.
        std::size_t stop = from_;
        while (stop < value_.size() && !std::strchr(stops, value_[stop])) ++stop;
        // from_ can lie one past the end after the last part, where substr would throw; such a
        // part reads as 0.
        int16_t n = from_ < value_.size() ? num16(value_.substr(from_, stop - from_)) : 0;
        more_ = stop < value_.size();
        from_ = stop + 1;
        return n;
    }

private:
    // Only a reference, so the string must outlive this object.
    const std::string& value_;
    std::size_t from_;
    bool more_ = true;
};

// An address value: its first number is read from the start of the value;
// the parts after the first colon follow in order.
struct AddressPart {
    int16_t* to;
    const char* stops;
};
// For "2:250/1" the number before the colon goes to first, then 250 ends at the slash and 1 at the
// end of the value.
void read_address(const std::string& v, int16_t& first, std::initializer_list<AddressPart> rest) {
    first = num16(v);
    std::size_t colon = v.find(':');
    if (colon == std::string::npos) return;
    AddressParts parts(v, colon + 1);
    for (const AddressPart& p : rest) {
        // Parts the value does not have keep their earlier contents; they are not set to 0.
        if (!parts.more()) break;
        *p.to = parts.take(p.stops);
    }
}

// AKA SYSTEM Z:N/F Z:N/F, the system's address and the one it stands for.
void read_aka_system(config& c, std::size_t e, const std::string& v) {
    // "1:250/3 2:500/7" fills the six fields in the order written. The blank must be a stop of the
    // first node, or the second zone would be swallowed with it.
    read_address(v, c.akasys_zone1[e],
                 {{&c.akasys_net1[e], "/"}, {&c.akasys_node1[e], " /"}, {&c.akasys_zone2[e], ":"},
                  {&c.akasys_net2[e], "/"}, {&c.akasys_node2[e], ""}});
}

// AKA ZONE Z:N/F.
void read_aka_zone(config& c, std::size_t e, const std::string& v) {
    read_address(v, c.aka_zone[e], {{&c.aka_net[e], "/"}, {&c.aka_node[e], "/"}});
}

// Chooses how line() converts a value and which member pointer it follows. Path and Password are
// texts with an extra step.
enum class Kind { Flag, Number, Hundredths, Minutes, Byte, Text, Path, Fifo, Password };

// One keyword and the place its value goes. kind and pointer must agree: apart from flags, line()
// follows the pointer its kind calls for without testing it for null.
struct Field {
    const char* keyword;
    std::size_t compare_len;  // characters of the line compared with the keyword
    std::size_t value_pos;    // where the value starts
    Kind kind;
    // Where the value goes: a pointer to member of one kind.
    int16_t config::*i16 = nullptr;
    int32_t config::*i32 = nullptr;
    uint8_t config::*u8 = nullptr;
    std::string config::*text = nullptr;
    // The most characters a text may have, counted after a path has received its backslash.
    std::size_t limit = 0;
    // Lets several keywords store different values in one 16-bit field; a byte flag is set to 1
    // regardless.
    int16_t flag_value = 1;
};

Field flag8(const char* kw, std::size_t n, uint8_t config::*m) {
    Field f{kw, n, 0, Kind::Flag};
    f.u8 = m;
    return f;
}
Field flag16(const char* kw, std::size_t n, int16_t config::*m, int16_t value = 1) {
    Field f{kw, n, 0, Kind::Flag};
    f.i16 = m;
    f.flag_value = value;
    return f;
}
// The value starts after the keyword and one blank, hence n + 1. A flag has no value and uses 0.
Field num(const char* kw, std::size_t n, int16_t config::*m) {
    Field f{kw, n, n + 1, Kind::Number};
    f.i16 = m;
    return f;
}
Field times(const char* kw, std::size_t n, int32_t config::*m, Kind kind) {
    Field f{kw, n, n + 1, kind};
    f.i32 = m;
    return f;
}
Field text(const char* kw, std::size_t n, std::string config::*m, std::size_t limit,
           Kind kind = Kind::Text) {
    Field f{kw, n, n + 1, kind};
    f.text = m;
    f.limit = limit;
    return f;
}

// The keywords of which a line holds at most one: an ordered chain, the
// first that matches wins; the two AKA keywords are handled where they
// stand in it.
const char* const kAkaSystem = "AKA SYSTEM";
const char* const kAkaZone = "AKA ZONE";

const std::vector<Field>& first_match_keywords() {
    static const std::vector<Field> table = [] {
        std::vector<Field> t;
        t.push_back(flag8("TIME DISPLAY MILITARY", 21, &config::military_time));
        t.push_back(flag8("busy off hook", 14, &config::busy_off_hook));
        t.push_back(num("BUSY", 4, &config::busy));
        t.push_back(Field{kAkaSystem, 10, 11, Kind::Number});
        t.push_back(Field{kAkaZone, 8, 9, Kind::Number});
        t.push_back(times("TIME OUT FOR MAILER CONNECT", 27, &config::mailer_timeout, Kind::Hundredths));
        t.push_back(num("MESSAGE QUALITY LEVEL", 21, &config::msg_quality));
        t.push_back(flag16("ALLOW CBIS FALL THOUGH", 22, &config::cbis_fallthrough));
        t.push_back(num("MAX long distance time", 21, &config::max_ld_time));
        t.push_back(num("carrier detect delay", 20, &config::carrier_detect_delay));
        t.push_back(flag16("level one security on", 20, &config::security_level, 1));
        t.push_back(flag16("level two security on", 20, &config::security_level, 2));
        t.push_back(flag16("RUN SECURE ECHOMAIL", 19, &config::secure_echomail));
        t.push_back(flag8("RUN SECURE MATRIX MAIL", 22, &config::secure_matrix));
        t.push_back(flag8("RUN SECURE FILE ATTACH", 22, &config::secure_attach));
        t.push_back(flag8("SET VMS TO USE EMS", 18, &config::vms_ems));
        t.push_back(flag8("BAC16 ON", 8, &config::bac16));
        t.push_back(flag8("QUICK SELECTOR IS VERTICAL", 26, &config::vertical_selector));
        t.push_back(times("carrier out delay", 17, &config::carrier_out_delay, Kind::Hundredths));
        t.push_back(times("carrier in delay", 16, &config::carrier_in_delay, Kind::Hundredths));
        t.push_back(times("dial out delay", 13, &config::dial_out_delay, Kind::Hundredths));
        t.push_back(times("SCREEN BLANK", 12, &config::screen_blank, Kind::Minutes));
        Field fifo = num("Set FIFO Tx", 11, &config::fifo_tx);
        fifo.kind = Kind::Fifo;
        t.push_back(fifo);
        Field unl{"SET UNLISTED SYSTEMS TO SESSION TYPE", 36, 37, Kind::Byte};
        unl.u8 = &config::unlisted_session;
        t.push_back(unl);
        t.push_back(flag8("ENGAGE FAST SEND MODE", 21, &config::fast_send));
        t.push_back(flag8("KEEP EMPTY FIDONET MSGS", 23, &config::keep_empty_fido));
        t.push_back(flag16("allow zmodem", 14, &config::allow_zmodem));
        t.push_back(text("email path", 10, &config::email_path, 49, Kind::Path));
        t.push_back(text("MDM answer", 10, &config::mdm_answer, 49));
        t.push_back(text("file path", 9, &config::file_path, 49, Kind::Path));
        t.push_back(num("max baud", 8, &config::max_baud));
        t.push_back(num("min baud", 8, &config::min_baud));
        t.push_back(text("BBS name", 8, &config::bbs_name, 29));
        t.push_back(text("mdm dial", 8, &config::mdm_dial, 39));
        t.push_back(text("mdm out", 7, &config::mdm_out, 39));
        t.push_back(text("mdm in", 6, &config::mdm_in, 39));
        t.push_back(text("address", 7, &config::address, 14));
        t.push_back(text("name", 4, &config::name, 19));
        t.push_back(text("SYSTEM PASSWORD", 15, &config::system_password, 10, Kind::Password));
        t.push_back(text("files", 5, &config::files, 14));
        t.push_back(num("port", 4, &config::port));
        t.push_back(text("MDM 300", 7, &config::mdm_300, 19));
        t.push_back(text("MDM 1200", 8, &config::mdm_1200, 19));
        t.push_back(text("MDM 2400", 8, &config::mdm_2400, 19));
        t.push_back(text("MDM 9600", 8, &config::mdm_9600, 19));
        t.push_back(text("MDM 19200", 9, &config::mdm_19200, 19));
        t.push_back(text("MDM 38400", 9, &config::mdm_38400, 19));
        t.push_back(text("MDM BUSY", 8, &config::mdm_busy, 19));
        t.push_back(text("MDM OK", 6, &config::mdm_ok, 19));
        return t;
    }();
    return table;
}

// The modem texts: each is taken from every line that starts with it.
const std::vector<Field>& modem_texts() {
    static const std::vector<Field> t = {
        text("MDM VOICE", 9, &config::mdm_voice, 19),
        text("MDM NO CARRIER", 14, &config::mdm_no_carrier, 19),
        text("MDM NO DIAL TONE", 16, &config::mdm_no_dial_tone, 19),
        text("MDM RING", 8, &config::mdm_ring, 19),
    };
    return t;
}

// The position is the link to the record: keyword k fills colour pair k, so the order here must
// follow that of the pairs.
const char* const kColourKeywords[33] = {
    "color window 1 border",        "color window 1 fore/back",
    "color activities border",      "color activities fore/back",
    "color general info border",    "color general window fore/back",
    "color event window boader",    "color next event fore/back",
    "color day fore/back",          "color event fore/back",
    "color tag fore/back",          "color com fore/back",
    "color menu text fore/back",    "color f-key fore/back",
    "color equal sign fore/back",   "color clock fore/back",
    "color mail status fore/back",  "color mail status header",
    "color mail status number",     "color mail status name",
    "color mail status size",       "color mail status type",
    "color mail status status",     "color last cbis border",
    "color last cbis fore/back",    "color alter bundle border",
    "color alter bundle fore/back", "color poll border",
    "color poll fore/back",         "color tove mail window border",
    "color tove mail window fore/back", "color special keys border",
    "color special keys fore/back",
};

// An empty value has no separator, so an empty path becomes a single backslash.
bool ends_in_separator(const std::string& v) {
    // A Linux path may end in a slash; it gets no backslash after it.
    return !v.empty() && (v.back() == '\\' || v.back() == '/');
}

}  // namespace

IniCompiler::IniCompiler() {
    rec.head.word0 = 111;
    rec.head.word1 = 1;
    rec.head.word2 = 67;
    rec.head.flags = 0;  // made 8008h when the files are written
}

bool IniCompiler::line(const std::string& l) {
    config& c = rec.cfg;
    // The first keyword of the chain that matches.
    for (const Field& f : first_match_keywords()) {
        if (!text::prefix_blind(l, f.keyword, f.compare_len)) continue;
        std::string v = value_at(l, f.value_pos);
        if (f.keyword == kAkaSystem) {
            if (aka_sys_next_ < 100) read_aka_system(c, std::size_t(++aka_sys_next_), v);
        } else if (f.keyword == kAkaZone) {
            if (aka_zone_next_ < 10) read_aka_zone(c, std::size_t(++aka_zone_next_), v);
        } else {
            switch (f.kind) {
                case Kind::Flag:
                    if (f.u8) c.*f.u8 = 1;
                    if (f.i16) c.*f.i16 = f.flag_value;
                    break;
                case Kind::Number: c.*f.i16 = num16(v); break;
                case Kind::Hundredths: c.*f.i32 = int32_t(num16(v)) * 100; break;
                case Kind::Minutes: c.*f.i32 = int32_t(num16(v)) * 6000; break;
                case Kind::Byte: c.*f.u8 = uint8_t(text::leading_number(v)); break;
                case Kind::Fifo: {
                    int16_t x = num16(v);
                    if (x >= 1 && x <= 16) c.*f.i16 = x;
                    break;
                }
                case Kind::Path:
                    if (!ends_in_separator(v)) v += '\\';
                    [[fallthrough]];
                case Kind::Text:
                case Kind::Password:
                    if (v.size() > f.limit) return false;
                    c.*f.text = v;
                    if (f.kind == Kind::Password) {
                        c.password_set = 1;
                        c.security_level = 1;
                    }
                    break;
            }
        }
        break;
    }

    // Then every modem text that matches.
    for (const Field& f : modem_texts()) {
        if (!text::prefix_blind(l, f.keyword, f.compare_len)) continue;
        std::string v = value_at(l, f.value_pos);
        if (v.size() > f.limit) return false;
        c.*f.text = v;
    }
    if (text::prefix_blind(l, "ZONE", 4)) rec.head.zone = num16(value_at(l, 5));
    if (text::prefix_blind(l, "NODE", 4)) rec.head.node = num16(value_at(l, 5));
    if (text::prefix_blind(l, "NET", 3)) rec.head.net = num16(value_at(l, 4));
    for (int k = 0; k < 33; ++k) {
        std::size_t n = std::strlen(kColourKeywords[k]);
        if (!text::prefix_blind(l, kColourKeywords[k], n)) continue;
        std::string v = value_at(l, n + 1);
        rec.col.pairs[std::size_t(k)].fore = uint8_t(text::leading_number(v));
        std::size_t blank = v.find(' ');
        rec.col.pairs[std::size_t(k)].back =
            uint8_t(blank == std::string::npos ? 0 : text::leading_number(v.substr(blank + 1)));
    }
    if (text::prefix_blind(l, "MAGIC", 5) && magic_next_ < 10) {
        std::string v = value_at(l, 6);
        std::size_t blank = v.find(' ');
        std::string name = v.substr(0, blank);
        std::string target = blank == std::string::npos ? std::string() : v.substr(blank + 1);
        if (name.size() > 12 || target.size() > 12) return false;
        magic_entry& e = rec.mag.entries[std::size_t(magic_next_++)];
        e.magic_name = name;
        e.magic_len = uint8_t(name.size());
        e.magic_target = target;
    }
    return true;
}

// Copies the names now in the configuration, so a line compiled afterwards would not reach the
// other records.
void IniCompiler::finish() {
    rec.sys = tove_sys{};
    rec.sys.bbs_name = rec.cfg.bbs_name;
    rec.sys.name = rec.cfg.name;
    rec.sys.address = rec.cfg.address;
    rec.head.bbs_name = rec.cfg.bbs_name;
    rec.head.name = rec.cfg.name;
    rec.head.word96 = 0;
    // Starting from the 0 of the constructor this gives 8008h. A second call would clear both bits
    // again, so finish() may run only once per compile.
    rec.head.flags ^= 0x0008 | 0x8000;
}

std::size_t long_carried_path(const config& c) {
    std::size_t n = c.email_path.size() + kCarriedNameLength;
    return n > hdr::subject_max ? n : 0;
}

std::vector<std::string> long_path_warning(std::size_t length) {
    char need[64];
    std::snprintf(need, sizeof need, "need %zu characters, a subject holds only %zu.", length,
                  hdr::subject_max);
    return {"Email path too long: packet and request paths", need,
            "Shorten it (a drive letter helps). Press a key."};
}

IniOutcome compile_ini() {
    IniOutcome out;
    if (!dos::filexist("tarn.ini")) return out;
    out.found = true;
    Window* w = open_action_box();
    IniCompiler comp;
    bool fits = true;
    // Lines are trimmed, their blank runs made one, and upper-cased.
    const unsigned clean = kFiltTidy | kFiltUpper;
    int16_t read = dos::kOk;
    int line = read_keyword_lines("tarn.ini", clean, w, [&](const std::string& l) {
        return fits = comp.line(l);
    }, &read);
    if (fits && read != dos::kOk) {
        // Half a text would compile into a wrong configuration: the old
        // files stay.
        out.read_status = read;
        tell_in_window(w, "Cannot read tarn.ini (DOS error %d); the old files are kept.", read);
        win_close(w);
        return out;
    }
    if (!fits) {
        out.overflow = true;
        out.line = line;
        win_close(w);
        return out;
    }
    comp.finish();
    // Each file replaces the old one only once it is complete. tarn.cfg
    // holds the system password for the mailer: a new one is the owner's
    // alone.
    auto cfg = comp.rec.cfg.bytes();
    auto col = comp.rec.col.bytes();
    auto sys = comp.rec.sys.bytes();
    auto head = comp.rec.head.bytes();
    auto mag = comp.rec.mag.bytes();
    // The five files change together: each is written whole under a
    // temporary name, and they are renamed only once all five are on the
    // disk, so that the mailer never reads a set part old, part new.
    struct Out {
        const char* name;
        const uint8_t* data;
        std::size_t size;
        int mode;
    } files[] = {{"tarn.cfg", cfg.data(), cfg.size(), 0600},
                 {"color.cfg", col.data(), col.size(), -1},
                 {"tove.Sys", sys.data(), sys.size(), -1},
                 {"header", head.data(), head.size(), -1},
                 {"magic.sys", mag.data(), mag.size(), -1}};
    dos::OutputSet set;
    int16_t st = dos::kOk;
    const char* failed = nullptr;
    for (const Out& f : files) {
        int16_t opened;
        dos::SafeOutput& o = set.add(f.name, f.mode, opened);
        st = opened != dos::kOk ? opened : o.write(f.data, f.size);
        if (st != dos::kOk) {
            failed = f.name;
            break;
        }
    }
    if (st == dos::kOk) st = set.commit();
    else set.discard();
    out.write_status = st;
    if (st != dos::kOk) {
        if (failed)
            tell_in_window(w, "Cannot write %s (DOS error %d); the old files are kept.", failed, st);
        else
            tell_in_window(w, "Cannot write the configuration files (DOS error %d).", st);
        win_close(w);
        return out;
    }
    // The mail programs refuse to cut such a path: say so where it is set.
    out.long_carried_path = long_carried_path(comp.rec.cfg);
    if (out.long_carried_path) {
        win_cls(w);
        std::vector<std::string> rows = long_path_warning(out.long_carried_path);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            win_gotoxy(int(r), 0);
            win_printf(w, 0, "%s", rows[r].c_str());
        }
        beep();
        // Until a key, or half a minute. Keys from a script stay for the
        // menu; a key pressed on the terminal only ends the message.
        delay_key(0, 0, 30, 0);
        int key;
        if (screen::console().draws() && kbd_ready()) kbd_read(key);
    }
    win_close(w);
    return out;
}

namespace {
ProgramEnd g_overflow_end = nullptr;
}  // namespace

void set_overflow_end(ProgramEnd end) { g_overflow_end = end; }

void action_compile_ini() {
    IniOutcome r = compile_ini();
    if (!r.overflow) return;
    // The terminal is given back before the two lines are printed.
    screen::shutdown();
    std::printf("\rString Overflow Line %d\n", r.line);
    std::printf("Data to Long for Field, Shorten and Re-Run\n\n");
    std::fflush(stdout);
    if (g_overflow_end) g_overflow_end();
    std::exit(0);
}

}  // namespace tarn::edit
