// faultsweep: each program of the suite on a small installation, with every
// traced system call of its run failed in turn (EIO; ENOSPC for writes), or
// the program killed on entering it and run again. After each case it checks
// that no message and no file is lost, nothing torn stays, a replaced file is
// old or new, and every failure that changed anything was told (a status or
// a line on standard error other than the clean run's).
//
//   faultsweep BIN_DIR [PROGRAM...]
//
// FAULTS_JOBS sets the number of cases run at once (default: the
// processors), FAULTS_EVERY=k tries only every k-th call of each kind (for a
// quick look), FAULTS_CASE=CALL:N:FAULT runs that case alone and keeps its
// installation. Exit status 0 when every case holds, 1 when one does not, 77
// when strace is missing or may not trace here.
//
// One row of kPrograms per program: how its installation is made, how it is
// run, and what must hold of the installation afterwards.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/config.h"
#include "formats/host.h"
#include "formats/image.h"
#include "formats/packet.h"
#include "formats/records.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"

namespace fs = std::filesystem;
using namespace tarn;

namespace {

// --- Files --------------------------------------------------------------------

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

void set_mtime(const fs::path& p, int y, int mo, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = 12, tm.tm_isdst = -1;
    utimbuf b{std::mktime(&tm), std::mktime(&tm)};
    ::utime(p.c_str(), &b);
}

// A temporary of a writer: ".NAME.PID.XXXXXX" or ".crunch-PID-XXXXXX".
bool is_temp(const std::string& name) {
    if (name.rfind(".crunch-", 0) == 0) return true;
    if (name.size() < 10 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    std::size_t end = name.size() - 7, dot = end;
    while (dot > 0 && std::isdigit(uint8_t(name[dot - 1]))) --dot;
    return dot < end && dot > 1 && name[dot - 1] == '.';
}

// Every file under root by its path from root, the root's own path in the
// contents replaced, so that installations in different folders compare.
using Snapshot = std::map<std::string, std::string>;

std::string relative_text(std::string s, const std::string& root) {
    std::string up = root;
    for (char& c : up) c = char(std::toupper(uint8_t(c)));
    for (const std::string& r : {root, up}) {
        for (std::size_t at; (at = s.find(r)) != std::string::npos;) s.replace(at, r.size(), "<ROOT>");
    }
    return s;
}

Snapshot snapshot(const fs::path& root) {
    Snapshot s;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), root).string();
        std::string bytes = slurp(e.path());
        // The clock runs on from its fixed start: the times written (a
        // message's date, a packet's time of day) may differ by seconds.
        std::string name = e.path().filename().string();
        if (store::name_number(name) > 0 && bytes.size() >= hdr::size) bytes.replace(133, 20, 20, '*');
        if (name.size() > 4 && name.substr(name.size() - 4) == ".PKT" && bytes.size() >= 16) {
            bytes.replace(8, 8, 8, '*');
            // and the times of the dates in its messages (hh:mm:ss).
            for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
                if (bytes[i + 2] == ':' && bytes[i + 5] == ':' && std::isdigit(uint8_t(bytes[i + 7])))
                    bytes.replace(i + 3, 5, "**:**");
        }
        s[rel] = relative_text(bytes, root.string());
    }
    return s;
}

std::vector<std::string> temps_in(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (is_temp(e.path().filename().string())) out.push_back(fs::relative(e.path(), root).string());
    return out;
}

int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// --- What is checked ------------------------------------------------------------

enum class Stage {
    Clean,     // the run without a fault
    Faulted,   // a fault hit the run (a call failed, or it was killed): mail may be half way
    Final,     // after the faulted run and, where it told or was killed, a second run
};

struct Check {
    Stage stage;
    bool killed = false;  // the faulted run was killed (duplicates allowed up to two)
    std::vector<std::string> problems;
    void expect(bool ok, const std::string& what) {
        if (!ok) problems.push_back(what);
    }
    // A message's copies: at least one always; after the second run exactly
    // one, or at most two when a kill came between.
    void copies(int n, const std::string& what) {
        expect(n >= 1, what + " is lost");
        if (stage != Stage::Faulted)
            expect(n <= (killed ? 2 : 1), what + " exists " + std::to_string(n) + " times");
    }
};

struct Store {
    std::vector<std::pair<std::string, std::string>> messages;  // name, whole file
    std::vector<std::pair<std::string, std::string>> packets;   // name, whole messages
};

// The message folder: its messages, and its packets' whole messages. After
// the second run no file of it is torn and every packet and request file
// has its carrier.
Store read_store(const fs::path& dir, const std::string& configured, Check& c) {
    Store s;
    if (!fs::exists(dir)) return s;
    std::set<std::string> carried;
    std::vector<std::string> attachments;
    for (auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string(), bytes = slurp(e.path());
        if (store::name_number(name) > 0) {
            s.messages.emplace_back(name, bytes);
            if (c.stage != Stage::Faulted) c.expect(bytes.size() >= hdr::size, "message " + name + " is torn");
            hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            if (h.attr & kAttrFileAttached) {
                std::string up = h.subject;
                for (char& ch : up) ch = char(std::toupper(uint8_t(ch)));
                carried.insert(up);
            }
        } else if (name.size() > 4 && (name.substr(name.size() - 4) == ".PKT" || name.substr(name.size() - 4) == ".REQ")) {
            attachments.push_back(name);
            if (name.substr(name.size() - 4) == ".PKT") {
                bool whole = false;
                std::size_t end = store::whole_messages_end(bytes, whole);
                if (c.stage != Stage::Faulted) c.expect(whole, "packet " + name + " is torn");
                s.packets.emplace_back(name, bytes.substr(0, end));
            }
        }
    }
    if (c.stage != Stage::Faulted)
        for (const std::string& a : attachments) {
            std::string up = configured + a;
            for (char& ch : up) ch = char(std::toupper(uint8_t(ch)));
            c.expect(carried.count(up) > 0, a + " has no carrier message");
        }
    return s;
}

int in_messages(const Store& s, const std::string& marker) {
    int n = 0;
    for (auto& [name, bytes] : s.messages) n += count_of(bytes.substr(std::min(bytes.size(), hdr::size)), marker);
    return n;
}

int in_packets(const Store& s, const std::string& marker) {
    int n = 0;
    for (auto& [name, bytes] : s.packets) n += count_of(bytes, marker);
    return n;
}

// --- A command ---------------------------------------------------------------------

struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=VALUE added to a clean environment
    fs::path cwd;
    std::string input;             // standard input
};

struct Outcome {
    int status = 0;  // the exit status, or 128 + the signal
    std::string err;
    bool hung = false;
};

// Runs cmd, under the prefix (strace and its options) when given, standard
// output and error into files beside root. Bounded to two minutes.
Outcome run(const Command& cmd, const std::vector<std::string>& prefix, const fs::path& side) {
    fs::path in = side / "stdin", out = side / "stdout", err = side / "stderr";
    put(in, cmd.input);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (::chdir(cmd.cwd.c_str()) != 0) ::_exit(126);
        int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
            e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(i, 0), ::dup2(o, 1), ::dup2(e, 2);
        // A clean environment, which strace hands on to the program.
        ::clearenv();
        ::setenv("PATH", "/usr/bin:/bin", 1);
        ::setenv("TERM", "dumb", 1);
        ::setenv("TARN_CLOCK", "2026-12-22 14:30:05", 1);
        ::setenv("TZ", "UTC", 1);
        // A sanitizer build's leak check at exit would trace the program
        // itself and read files of its own after the program's work.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        for (const std::string& v : cmd.env) ::putenv(const_cast<char*>(v.c_str()));
        std::vector<std::string> all = prefix;
        for (const std::string& a : cmd.argv) all.push_back(a);
        std::vector<char*> args;
        for (std::string& a : all) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int st = 0;
    Outcome r;
    for (int waited = 0; ::waitpid(pid, &st, WNOHANG) == 0; waited += 10) {
        if (waited > 120000) {
            // A run that hangs is stopped, with everything it started.
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            r.hung = true;
            break;
        }
        ::usleep(10000);
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.err = slurp(err);
    return r;
}

// --- The programs --------------------------------------------------------------------

struct Program {
    const char* name;
    void (*setup)(const fs::path& root);
    Command (*command)(const fs::path& root, const std::string& bin);
    void (*check)(const fs::path& root, Check& c);
};

// A configuration whose message folder is root/mail/.
void write_config(const fs::path& file, const fs::path& root) {
    config c;
    c.address = "OWN1";
    c.email_path = (root / "mail").string() + "/";
    c.msg_quality = 0x0103;
    put(file, image(c));
}

std::string mail_dir(const fs::path& root) { return (root / "mail").string() + "/"; }

hdr message(const char* from, const char* to, const char* dest) {
    hdr h;
    h.from_name = from;
    h.to_name = to;
    h.subject = "Subject";
    h.date = "12-20-26 10:00:00";
    h.orig_addr = "FIDO5";
    h.dest_addr = dest;
    return h;
}

// tovenet: two messages to import, one for elsewhere, four host messages to
// export (a TOVE system, twice a FidoNet one, an unknown one).
void tovenet_setup(const fs::path& root) {
    sysinfo s;
    s.net_area = 1;
    s.fido_net = 250;
    s.fido_node = 17;
    put(root / "bbs/sysinfo.qbs", image(s));
    write_config(root / "bbs/tarn.cfg", root);
    header_record origin;
    origin.net = 250, origin.node = 17;
    put(root / "bbs/header", image(origin));
    node_record tove, fido;
    tove.tove_address = "TOVE22", tove.echo_net = 100, tove.echo_node = 22;
    fido.tove_address = "FIDO5", fido.echo_net = 100, fido.echo_node = 5, fido.non_tove = 1;
    put(root / "bbs/nodelist.dat", image(tove) + image(fido));
    hdrinfo info;
    std::string headers = image(info), texts;
    struct { int net, node; const char* text; } out[] = {
        {100, 22, "EXPORT-1\r"}, {100, 5, "EXPORT-2\r"}, {100, 5, "EXPORT-3\r"}, {999, 1, "EXPORT-4\r"}};
    for (auto& o : out) {
        msghdr m;
        m.from = "Board User";
        m.to = "Sysop";
        m.subject = "Out";
        m.date = "20 Dec 26 10:00:00";
        m.dest_net = uint16_t(o.net), m.dest_node = uint16_t(o.node);
        m.attr = kHostWaiting;
        m.area = 1;
        m.text_offset = int32_t(texts.size());
        m.text_length = int32_t(std::strlen(o.text));
        texts += o.text;
        headers += image(m);
    }
    put(root / "msgs/hdr1.sys", headers);
    put(root / "work/txt1.sys", texts);
    put(root / "mail/1.HTM", image(message("Remote", "Sysop", "OWN1")) + "IMPORT-1\r\n");
    put(root / "mail/2.HTM", image(message("Remote", "Sysop", "OWN1")) + "IMPORT-2\r\n");
    put(root / "mail/3.HTM", image(message("Remote", "Sysop", "OTHER")) + "LOCAL-3\r\n");
}

Command tovenet_command(const fs::path& root, const std::string& bin) {
    return {{bin + "/tovenet"}, {"GANNET=" + (root / "bbs").string(), "TXT=" + (root / "msgs").string()}, root / "work", ""};
}

void tovenet_check(const fs::path& root, Check& c) {
    Store s = read_store(root / "mail", mail_dir(root), c);
    std::string headers = slurp(root / "msgs/hdr1.sys"), texts = slurp(root / "work/txt1.sys");
    auto in_area = [&](const std::string& marker) {
        int n = 0;
        for (std::size_t k = 1; k < records_in<msghdr>(headers); ++k) {
            msghdr m = record_at<msghdr>(headers, k);
            if (m.text_offset >= 0 && std::size_t(m.text_offset) <= texts.size())
                n += count_of(texts.substr(std::size_t(m.text_offset), std::size_t(std::max(0, m.text_length))), marker);
        }
        return n;
    };
    for (const char* m : {"IMPORT-1", "IMPORT-2"}) c.copies(in_messages(s, m) + in_area(m), m);
    c.expect(in_messages(s, "LOCAL-3") == 1, "LOCAL-3 is not in the store once");
    for (int k = 1; k <= 4; ++k) {
        std::string marker = "EXPORT-" + std::to_string(k);
        int n = in_messages(s, marker) + in_packets(s, marker);
        bool marked = k < int(records_in<msghdr>(headers)) && (record_at<msghdr>(headers, std::size_t(k)).attr & kHostExported);
        if (k == 4) {
            // No such system: it waits, told, until the nodelists know it.
            c.expect(n == 0 && !marked, "EXPORT-4 (no such system) was written or marked");
            continue;
        }
        if (c.stage != Stage::Faulted) c.expect(marked, marker + " is not marked exported");
        if (marked) {
            c.copies(n, marker);
        } else {
            c.expect(n <= (c.killed ? 1 : 0) + (c.stage == Stage::Faulted ? 1 : 0), marker + " written but not marked");
        }
    }
}

// courier: two files for a TOVE and a FidoNet system.
void courier_setup(const fs::path& root) {
    write_config(root / "tarn.cfg", root);
    fs::create_directories(root / "mail");
    put(root / "files/A.ZIP", "file a");
    put(root / "files/B.ZIP", "file b");
    set_mtime(root / "files/A.ZIP", 2026, 12, 20);
    set_mtime(root / "files/B.ZIP", 2026, 12, 20);
    put(root / "list.txt", "files/*.ZIP TOVE2 FIDO9\r\n");
    node_record tove, fido;
    tove.tove_address = "TOVE2";
    fido.tove_address = "FIDO9", fido.echo_net = 300, fido.echo_node = 9, fido.non_tove = 1;
    put(root / "nodelist.dat", image(tove) + image(fido));
    header_record origin;
    origin.net = 250, origin.node = 17;
    put(root / "header", image(origin));
}

Command courier_command(const fs::path& root, const std::string& bin) {
    return {{bin + "/courier", "X", "list.txt"}, {}, root, ""};
}

void courier_check(const fs::path& root, Check& c) {
    Store s = read_store(root / "mail", mail_dir(root), c);
    for (const char* file : {"A.ZIP", "B.ZIP"}) {
        for (const char* dest : {"TOVE2", "FIDO9"}) {
            int attaches = 0, plain = 0;
            for (auto& [name, bytes] : s.messages) {
                hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                if (h.dest_addr != dest || h.subject.find(file) == std::string::npos) continue;
                if (h.from_name == "COURIER") ++attaches;
                if (h.from_name == "Courier v5.00" && !(h.attr & kAttrFileAttached)) ++plain;
            }
            std::string what = std::string(file) + " to " + dest;
            if (c.stage == Stage::Faulted) {
                c.expect(attaches <= 1, what + ": " + std::to_string(attaches) + " file-attach messages");
                continue;
            }
            c.copies(attaches, what + "'s file-attach message");
            int notes = std::string(dest) == "TOVE2" ? plain : in_packets(s, "file \"" + std::string(file) + "\"");
            if (std::string(dest) == "FIDO9") c.expect(plain == 0, what + ": a notification left unpacked");
            // A notification may go twice: one sent alone by a run that
            // could not write its file-attach message, and the retry's.
            c.expect(notes >= 1 && notes <= 2, what + ": " + std::to_string(notes) + " notifications");
        }
        if (c.stage != Stage::Faulted) c.expect(fs::exists(root / file), std::string("marker ") + file + " not stamped");
    }
}

// quern: a new request, and one more file for a system already asked.
void quern_setup(const fs::path& root) {
    write_config(root / "tarn.cfg", root);
    fs::create_directories(root / "mail");
    put(root / "mail/00030004.REQ", "OLD.ZIP");
    hdr h = message("QUERN v1.00", "Sysop", "XYZ");
    h.subject = mail_dir(root) + "00030004.REQ";
    h.attr = kAttrTemporary | kAttrFileAttached | kAttrFileRequest;
    put(root / "mail/1.HTM", image(h));
}

Command quern_new(const fs::path& root, const std::string& bin) {
    return {{bin + "/quern", "-FR", "-c", "1/2", "ABC123", "A.ZIP"}, {}, root, ""};
}

Command quern_more(const fs::path& root, const std::string& bin) {
    return {{bin + "/quern", "-FR", "-c", "3/4", "XYZ", "B.ZIP"}, {}, root, ""};
}

void quern_check(const fs::path& root, Check& c) {
    read_store(root / "mail", mail_dir(root), c);
    std::string old = slurp(root / "mail/00030004.REQ");
    c.expect(old.rfind("OLD.ZIP", 0) == 0, "the older request lost its file");
}

void quern_new_check(const fs::path& root, Check& c) {
    quern_check(root, c);
    if (c.stage != Stage::Faulted) c.copies(count_of(slurp(root / "mail/00010002.REQ"), "A.ZIP"), "A.ZIP's request");
}

void quern_more_check(const fs::path& root, Check& c) {
    quern_check(root, c);
    if (c.stage != Stage::Faulted) c.copies(count_of(slurp(root / "mail/00030004.REQ"), "B.ZIP"), "B.ZIP's request");
}

// stasher: four messages, one for this system, one for the chosen group.
void stasher_setup(const fs::path& root) {
    write_config(root / "tarn.cfg", root);
    put(root / "stasher.ctl", "A SEL\r\n");
    const char* dests[] = {"OWN1", "SEL1", "OTHER1", "OTHER2"};
    for (int n = 1; n <= 4; ++n)
        put(root / ("mail/" + std::to_string(n) + ".HTM"),
            image(message("X", "Sysop", dests[n - 1])) + "MSG-" + std::to_string(n));
}

Command stasher_command(const fs::path& root, const std::string& bin) { return {{bin + "/stasher", "A"}, {}, root, ""}; }

void stasher_check(const fs::path& root, Check& c) {
    for (int n = 1; n <= 4; ++n) {
        fs::path sendable = root / ("mail/" + std::to_string(n) + ".HTM"), held = root / ("mail/" + std::to_string(n) + ".###");
        int copies = int(fs::exists(sendable)) + int(fs::exists(held));
        std::string what = "message " + std::to_string(n);
        c.expect(copies == 1, what + " exists " + std::to_string(copies) + " times");
        std::string bytes = fs::exists(sendable) ? slurp(sendable) : slurp(held);
        c.expect(count_of(bytes, "MSG-" + std::to_string(n)) == 1, what + " changed");
        if (c.stage != Stage::Faulted) c.expect(fs::exists(held) == (n >= 3), what + " is not held as chosen");
    }
}

// rozaduru: messages for a listed user re-addressed in place.
void rozaduru_setup(const fs::path& root) {
    write_config(root / "tarn.cfg", root);
    put(root / "rozaduru.ctl", "user,NEW\r\n");
    for (int n = 1; n <= 3; ++n)
        put(root / ("mail/" + std::to_string(n) + ".HTM"), image(message("X", "USER", "OLD")) + "MSG-" + std::to_string(n));
}

Command rozaduru_command(const fs::path& root, const std::string& bin) { return {{bin + "/rozaduru"}, {}, root, ""}; }

void rozaduru_check(const fs::path& root, Check& c) {
    for (int n = 1; n <= 3; ++n) {
        std::string bytes = slurp(root / ("mail/" + std::to_string(n) + ".HTM")), what = "message " + std::to_string(n);
        c.expect(bytes.size() == hdr::size + 5 && bytes.substr(hdr::size) == "MSG-" + std::to_string(n), what + " lost or torn");
        hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        c.expect(h.dest_addr == "NEW" || (c.stage == Stage::Faulted && h.dest_addr == "OLD"), what + " is addressed to " + h.dest_addr);
    }
}

// crunch: an output replaced whole.
std::string crunch_input() {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += "line " + std::to_string(i * 7 % 101) + " of the text\n";
    return s;
}

void crunch_setup(const fs::path& root) {
    put(root / "in.txt", crunch_input());
    put(root / "out.cr", "the old output");
}

Command crunch_command(const fs::path& root, const std::string& bin) {
    return {{bin + "/crunch", "ES", "in.txt", "out.cr"}, {"CRUNCH_THREADS=1"}, root, ""};
}

void crunch_check(const fs::path& root, Check& c) {
    std::string out = slurp(root / "out.cr");
    c.expect(slurp(root / "in.txt") == crunch_input(), "the input changed");
    bool old = out == "the old output";
    // The new output ends the clean run; it is compared with the clean
    // run's by the caller.
    c.expect(old || out.size() > 16, "the output is torn");
    if (c.stage == Stage::Final) c.expect(!old, "the output was never written");
}

// tarnedit: the configuration compile (five files together) and a record
// delete of the nodelist.
const char* kConfigFiles[] = {"tarn.cfg", "color.cfg", "tove.Sys", "header", "magic.sys"};

void tarnedit_setup(const fs::path& root) {
    put(root / "tarn.ini", "name Sysop\r\naddress NEW1\r\nport 2\r\n");
    for (const char* f : kConfigFiles) put(root / f, std::string("old ") + f);
    node_record a, b, d;
    a.name = "ONE", b.name = "TWO", d.name = "THREE";
    put(root / "nodelist.dat", image(a) + image(b) + image(d));
}

Command tarnedit_command(const fs::path& root, const std::string& bin) {
    // Configuration / Compile; Nodelist / Primary, Right, Delete.
    return {{bin + "/tarnedit"}, {}, root, "ccnp\x1b[Cd"};
}

void tarnedit_check(const fs::path& root, Check& c) {
    int old = 0;
    for (const char* f : kConfigFiles) old += slurp(root / f) == std::string("old ") + f;
    // Between the five renames a failure or a kill can leave the set mixed
    // (told); the next compile makes it whole.
    c.expect(old == 0 || old == 5 || c.stage == Stage::Faulted, "the configuration files are part old, part new");
    if (c.stage == Stage::Final) c.expect(old == 0, "the configuration was never compiled");
    std::string list = slurp(root / "nodelist.dat");
    node_record a, b, d;
    a.name = "ONE", b.name = "TWO", d.name = "THREE";
    bool before = list == image(a) + image(b) + image(d), after = list == image(a) + image(d);
    // A second run after a failure deletes once more, if the first delete
    // had been done after all.
    if (c.stage == Stage::Final && list == image(a)) after = true;
    c.expect(before || after, "nodelist.dat is neither the old list nor the new one");
    if (c.stage == Stage::Final) c.expect(after, "the record was never deleted");
}

// bsolink, outbound: a packet of two messages, a request and a file attach
// for the FidoNet system 100/5, handed to binkd's outbound.
void bsolink_common(const fs::path& root) {
    write_config(root / "tarn.cfg", root);
    header_record origin;
    origin.zone = 2, origin.net = 250, origin.node = 17;
    put(root / "header", image(origin));
    node_record fido;
    fido.tove_address = "FIDO5", fido.echo_zone = 2, fido.echo_net = 100, fido.echo_node = 5, fido.non_tove = 1;
    put(root / "nodelist.dat", image(fido));
    put(root / "bsolink.ctl", "Outbound " + (root / "outb").string() + "\nInbound " + (root / "inb").string() +
                                  "\nZone 2\n");
    fs::create_directories(root / "mail");
    fs::create_directories(root / "inb");
}

void bsolink_out_setup(const fs::path& root) {
    bsolink_common(root);
    // The packet and its carrier as the gateway leaves them (built here:
    // the sweep's threads share no file library).
    dos::ClockReading now{2026, 12, 22, 14, 30, 5, 0};
    std::string pkt = image(store::packet_header(250, 17, 100, 5, 0x43, now));
    for (int n = 1; n <= 2; ++n) {
        pkt += image(store::packed_header(250, 17, 100, 5));
        std::string texts[] = {"12-20-26 10:00:00", "Far Sysop", "Board User", "Subject", "OUT-" + std::to_string(n) + "\r\n"};
        for (const std::string& t : texts) pkt += t + '\0';
    }
    put(root / "mail/00640005.PKT", pkt + std::string(2, '\0'));
    hdr carrier = message("Board User", "Far Sysop", "FIDO5");
    carrier.subject = mail_dir(root) + "00640005.PKT";
    carrier.attr = kAttrFileAttached | kAttrTemporary;
    put(root / "mail/1.HTM", image(carrier));
    put(root / "mail/00640005.REQ", "WANT.ZIP");
    hdr q = message("QUERN v1.00", "Sysop", "FIDO5");
    q.subject = mail_dir(root) + "00640005.REQ";
    q.attr = kAttrTemporary | kAttrFileAttached | kAttrFileRequest;
    put(root / "mail/2.HTM", image(q));
    put(root / "files/F.ZIP", "file f");
    hdr a = message("COURIER", "Sysop", "FIDO5");
    a.subject = (root / "files/F.ZIP").string();
    a.attr = kAttrFileAttached;
    put(root / "mail/3.HTM", image(a));
}

Command bsolink_out(const fs::path& root, const std::string& bin) { return {{bin + "/bsolink", "out"}, {}, root, ""}; }

void bsolink_out_check(const fs::path& root, Check& c) {
    Store s = read_store(root / "mail", mail_dir(root), c);
    std::string flo, handed;
    std::vector<std::string> listed;
    if (fs::exists(root / "outb")) {
        flo = slurp(root / "outb/00640005.flo");
        for (auto& e : fs::directory_iterator(root / "outb")) {
            std::string name = e.path().filename().string();
            if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") {
                bool whole = false;
                std::string bytes = slurp(e.path());
                handed += bytes.substr(0, store::whole_messages_end(bytes, whole));
                if (c.stage != Stage::Faulted) {
                    c.expect(whole, "packet " + name + " in the outbound is torn");
                    c.expect(count_of(flo, "^" + e.path().string() + "\n") == 1, name + " is not listed once");
                }
            }
            if (c.stage == Stage::Final) c.expect(name.substr(name.size() - 4) != ".bsy", name + " stays");
        }
    }
    for (const char* m : {"OUT-1", "OUT-2"}) {
        int n = in_packets(s, m) + count_of(handed, m);
        if (c.stage == Stage::Final)
            c.expect(n == 1 && in_packets(s, m) == 0, std::string(m) + " is handed over " + std::to_string(n) + " times");
        else
            c.expect(n >= 1, std::string(m) + " is lost");
    }
    int wants = count_of(slurp(root / "mail/00640005.REQ"), "WANT.ZIP") +
                count_of(slurp(root / "outb/00640005.req"), "WANT.ZIP");
    if (c.stage == Stage::Final)
        c.expect(wants == 1 && !fs::exists(root / "mail/00640005.REQ"), "the request is there " + std::to_string(wants) + " times");
    else
        c.expect(wants >= 1, "the request is lost");
    c.expect(slurp(root / "files/F.ZIP") == "file f", "the attached file changed");
    int lines = count_of(flo, (root / "files/F.ZIP").string() + "\n");
    bool carrier = fs::exists(root / "mail/3.HTM");
    c.expect(lines + int(carrier) >= 1, "the file attach is lost");
    if (c.stage == Stage::Final) c.expect(lines == 1 && !carrier, "the file attach is not handed over once");
    if (c.stage == Stage::Final) c.expect(s.messages.empty(), "carriers stay in the store");
}

// bsolink, inbound: a packet of three messages for this system.
std::string inbound_packet() {
    fido_pkt h;
    h.orig_net = 100, h.orig_node = 5, h.dest_net = 250, h.dest_node = 17, h.orig_zone = 2, h.dest_zone = 2;
    std::string s = image(h);
    for (int k = 1; k <= 3; ++k) {
        pheader p;
        p.orig_net = 100, p.orig_node = 5, p.dest_net = 250, p.dest_node = 17;
        s += image(p);
        std::string texts[] = {"02 Jan 27  10:00:00", "Sysop", "Far Sysop", "Re", "IN-" + std::to_string(k) + "\r"};
        for (const std::string& t : texts) s += t + '\0';
    }
    return s + std::string(2, '\0');
}

void bsolink_in_setup(const fs::path& root) {
    bsolink_common(root);
    put(root / "inb/0000abcd.pkt", inbound_packet());
}

Command bsolink_in(const fs::path& root, const std::string& bin) { return {{bin + "/bsolink", "in"}, {}, root, ""}; }

void bsolink_in_check(const fs::path& root, Check& c) {
    Store s = read_store(root / "mail", mail_dir(root), c);
    bool packet = fs::exists(root / "inb/0000abcd.pkt");
    if (packet) c.expect(slurp(root / "inb/0000abcd.pkt") == inbound_packet(), "the inbound packet changed");
    for (int k = 1; k <= 3; ++k) {
        std::string m = "IN-" + std::to_string(k);
        int n = in_messages(s, m);
        if (c.stage == Stage::Final)
            c.expect(n == 1, m + " is in the store " + std::to_string(n) + " times");
        else
            c.expect(n + int(packet) >= 1, m + " is lost");
    }
    if (c.stage == Stage::Final) {
        c.expect(!packet, "the packet stays in the inbound");
        c.expect(!fs::exists(root / "inb/0000abcd.pkt.bsolink"), "the progress record stays");
    }
}

const Program kPrograms[] = {
    {"tovenet", tovenet_setup, tovenet_command, tovenet_check},
    {"courier", courier_setup, courier_command, courier_check},
    {"quern", quern_setup, quern_new, quern_new_check},
    {"quern-append", quern_setup, quern_more, quern_more_check},
    {"stasher", stasher_setup, stasher_command, stasher_check},
    {"rozaduru", rozaduru_setup, rozaduru_command, rozaduru_check},
    {"crunch", crunch_setup, crunch_command, crunch_check},
    {"tarnedit", tarnedit_setup, tarnedit_command, tarnedit_check},
    {"bsolink-out", bsolink_out_setup, bsolink_out, bsolink_out_check},
    {"bsolink-in", bsolink_in_setup, bsolink_in, bsolink_in_check},
};

// --- The sweep -----------------------------------------------------------------------

const char* const kCalls[] = {"openat", "read",      "write",     "close",     "rename",     "renameat2", "link",
                              "unlink", "unlinkat", "fsync",     "fdatasync", "ftruncate", "getdents64", "syncfs"};
// The calls a kill is tried at: those that change something.
const std::set<std::string> kChanging = {"openat", "write",    "close", "rename",    "renameat2", "link",
                                         "unlink", "unlinkat", "fsync", "fdatasync", "ftruncate", "syncfs"};

struct Case {
    const Program* program;
    std::string call;
    int nth;
    std::string fault;  // EIO, ENOSPC or KILL
};

struct Sweep {
    std::string bin;
    fs::path work;
    std::map<const Program*, Snapshot> clean_state;
    std::map<const Program*, Outcome> clean_outcome;
    std::mutex mu;
    std::vector<std::string> failures;
    std::atomic<int> done{0};
    bool keep = false;

    void fail(const std::string& what) {
        std::lock_guard<std::mutex> l(mu);
        failures.push_back(what);
    }

    // A fresh folder of the work folder for an installation, and one beside
    // it for the run's standard streams. Every installation's path has the
    // same length, so that files holding it compare.
    fs::path fresh(char kind, int id) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%c%06d", kind, id);
        fs::path root = work / tag;
        fs::remove_all(root);
        fs::remove_all(side(root));
        fs::create_directories(root);
        fs::create_directories(side(root));
        return root;
    }
    static fs::path side(const fs::path& root) { return root.string() + "s"; }
    void drop(const fs::path& root) {
        fs::remove_all(root);
        fs::remove_all(side(root));
    }

    bool prepare(const Program& p, int index, std::map<std::string, int>& counts) {
        fs::path root = fresh('k', index);
        p.setup(root);
        Outcome o = run(p.command(root, bin), {}, side(root));
        Check c{Stage::Clean, false, {}};
        p.check(root, c);
        c.problems.empty() || (fail(std::string(p.name) + ": the clean run: " + c.problems[0]), true);
        if (!o.err.empty()) std::fprintf(stderr, "faultsweep: %s: the clean run tells: %s", p.name, o.err.c_str());
        clean_state[&p] = snapshot(root);
        clean_outcome[&p] = o;

        fs::path croot = fresh('n', index);
        p.setup(croot);
        std::string calls;
        for (const char* k : kCalls) calls += std::string(calls.empty() ? "" : ",") + k;
        fs::path log = side(croot) / "calls";
        run(p.command(croot, bin), {"strace", "-qq", "-o", log.string(), "-e", "trace=" + calls}, side(croot));
        std::istringstream in(slurp(log));
        for (std::string line; std::getline(in, line);) {
            std::size_t paren = line.find('(');
            if (paren != std::string::npos) ++counts[line.substr(0, paren)];
        }
        drop(root);
        drop(croot);
        return !counts.empty();
    }

    void one(const Case& k, int id) {
        const Program& p = *k.program;
        std::string what = std::string(p.name) + ": " + k.fault + " at " + k.call + " #" + std::to_string(k.nth);
        fs::path root = fresh('c', id);
        p.setup(root);
        std::string inject = k.call + ":" + (k.fault == "KILL" ? "signal=KILL" : "error=" + k.fault) +
                             ":when=" + std::to_string(k.nth);
        Outcome o = run(p.command(root, bin), {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + k.call, "-e", "inject=" + inject}, side(root));
        if (o.hung) {
            fail(what + ": the run hangs");
            drop(root);
            return;
        }
        bool killed = k.fault == "KILL";
        if (killed && o.status != 128 + SIGKILL) killed = false;  // the call never came
        if (keep) fs::copy(root, root.string() + "f", fs::copy_options::recursive);
        Check c{Stage::Faulted, killed, {}};
        p.check(root, c);
        const Outcome& clean = clean_outcome[&p];
        bool told = killed || o.status != clean.status || o.err != clean.err;
        Snapshot after = snapshot(root);
        for (auto it = after.begin(); it != after.end();)
            it = is_temp(fs::path(it->first).filename().string()) ? after.erase(it) : std::next(it);
        if (!told && after != clean_state[&p]) {
            std::string differs;
            for (auto& [name, bytes] : after) {
                if (!clean_state[&p].count(name)) {
                    differs = name + " (new)";
                } else if (const std::string& was = clean_state[&p][name]; was != bytes) {
                    std::size_t at = 0;
                    while (at < was.size() && at < bytes.size() && was[at] == bytes[at]) ++at;
                    differs = name + " (from byte " + std::to_string(at) + " of " + std::to_string(was.size()) +
                              ", now " + std::to_string(bytes.size()) + ")";
                }
            }
            for (auto& [name, bytes] : clean_state[&p])
                if (!after.count(name)) differs = name + " (missing)";
            c.problems.push_back("a failure changed " + differs + " and was not told");
        }
        if (told) {
            // What a user does after a failure: run it again.
            Outcome again = run(p.command(root, bin), {}, side(root));
            Check f{Stage::Final, killed, {}};
            p.check(root, f);
            for (auto& s : f.problems) c.problems.push_back("after the second run: " + s);
            for (const std::string& t : temps_in(root)) c.problems.push_back("after the second run: temporary " + t + " left");
            if (again.status != clean.status)
                c.problems.push_back("the second run ends with " + std::to_string(again.status) + ": " + again.err);
        } else {
            Check f{Stage::Final, false, {}};
            p.check(root, f);
            for (auto& s : f.problems) c.problems.push_back(s);
        }
        for (auto& s : c.problems) fail(what + ": " + s + (o.err.empty() ? "" : " [told: " + o.err.substr(0, 200) + "]"));
        if (keep) {
            std::printf("faultsweep: the installation of %s is kept in %s\n", what.c_str(), root.c_str());
            return;
        }
        drop(root);
        ++done;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: faultsweep BIN_DIR [PROGRAM...]\n");
        return 2;
    }
    if (std::system("strace -qq -o /dev/null true > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "faultsweep: strace is missing or may not trace here: skipped\n");
        return 77;
    }
    // FAULTS_SETUP=DIR writes the installation of the one program named into
    // DIR and stops, to look at a case by hand.
    if (const char* dir = std::getenv("FAULTS_SETUP")) {
        for (const Program& p : kPrograms)
            if (argc > 2 && p.name == std::string(argv[2])) {
                p.setup(dir);
                return 0;
            }
        return 2;
    }
    Sweep sw;
    sw.bin = fs::absolute(argv[1]).string();
    char tmpl[] = "/tmp/faults-XXXXXX";
    if (!::mkdtemp(tmpl)) return 2;
    sw.work = tmpl;
    std::set<std::string> only(argv + 2, argv + argc);
    int every = 1;
    if (const char* e = std::getenv("FAULTS_EVERY")) every = std::max(1, std::atoi(e));
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (const char* j = std::getenv("FAULTS_JOBS")) jobs = unsigned(std::max(1, std::atoi(j)));

    std::vector<Case> cases;
    int index = 0;
    for (const Program& p : kPrograms) {
        if (!only.empty() && !only.count(p.name)) continue;
        std::map<std::string, int> counts;
        if (!sw.prepare(p, index++, counts)) {
            sw.fail(std::string(p.name) + ": no call traced");
            continue;
        }
        std::string summary;
        for (auto& [call, n] : counts) {
            summary += " " + call + "=" + std::to_string(n);
            for (int k = 1; k <= n; k += every) {
                cases.push_back({&p, call, k, "EIO"});
                if (call == "write") cases.push_back({&p, call, k, "ENOSPC"});
                if (kChanging.count(call)) cases.push_back({&p, call, k, "KILL"});
            }
        }
        std::printf("faultsweep: %s:%s\n", p.name, summary.c_str());
    }
    if (const char* one = std::getenv("FAULTS_CASE")) {
        std::vector<Case> picked;
        for (const Case& k : cases)
            if (k.call + ":" + std::to_string(k.nth) + ":" + k.fault == one) picked.push_back(k);
        cases = picked;
        sw.keep = true;
    }
    std::printf("faultsweep: %zu cases, %u at a time\n", cases.size(), jobs);
    std::fflush(stdout);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < jobs; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < cases.size();) sw.one(cases[i], int(i));
        });
    for (auto& t : pool) t.join();
    if (!sw.keep) fs::remove_all(sw.work);
    std::sort(sw.failures.begin(), sw.failures.end());
    for (const std::string& f : sw.failures) std::printf("FAIL %s\n", f.c_str());
    std::printf("faultsweep: %d cases run, %zu failures\n", sw.done.load(), sw.failures.size());
    return sw.failures.empty() ? 0 : 1;
}
