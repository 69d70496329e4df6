// courier: sends the files of a list to the systems of the list whenever
// the files have changed since they were last sent.

#include <cstdio>
#include <string>
#include <vector>

#include "common/mailutil.h"
#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"

using namespace tarn;

namespace {

const char* const kProgram = "courier";

struct Stamp {
    int year = 0, day = 0;  // day of the year; 0 when there is no such file
    bool operator>(const Stamp& o) const { return year != o.year ? year > o.year : day > o.day; }
};

// The day of the year of the first entry matching path (mask 27h), with its
// year; -1 for an impossible date.
Stamp day_of(const std::string& path) {
    dos::filstruc f;
    if (dos::findfrst(path.c_str(), 0x27, f) != dos::kOk) return {};
    uint16_t d = f.date();
    int year = 80 + (d >> 9), month = (d >> 5) & 15, day = d & 31;
    if (year < 100) year += 1900;
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const int length[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > length[month - 1] || (month == 2 && day == 29 && !leap))
        return {year, -1};
    return {year, before[month - 1] + (leap && month > 2 ? 1 : 0) + day};
}

struct Mode {
    uint16_t attach, notify;
};

Mode mode_of(char c) {
    if (c == 'C' || c == 'c') return {kAttrFileAttached | kAttrCrash, kAttrCrash};
    if (c == 'K' || c == 'k') return {kAttrFileAttached | kAttrCrash | kAttrTemporary, kAttrCrash};
    return {kAttrFileAttached, 0};
}

// The first nodelist.dat record of the current folder whose TOVE Address
// equals the address, ignoring case.
bool look_up(const std::string& address, node_record& found) {
    int16_t fd;
    if (dos::openfil("nodelist.dat", dos::kRead, fd) != dos::kOk) return false;
    uint8_t rec[node_record::size];
    uint32_t got;
    bool hit = false;
    while (dos::readfil(fd, sizeof rec, rec, got) == dos::kOk && got == sizeof rec) {
        node_record r = node_record::decode(rec);
        if (util::equal_blind(r.tove_address, address)) {
            found = r;
            hit = true;
            break;
        }
    }
    dos::closefil(fd);
    return hit;
}

// Sends one file to one address: the file-attach message and the
// notification. False when a message could not be written.
bool send(const config& cfg, const Mode& mode, int& next, const std::string& prefix,
          const std::string& name, const std::string& address) {
    dos::ClockReading c = dos::read_clock();
    char date[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d %02d:%02d:%02d", c.month, c.day,
                  c.year > 1900 ? c.year - 1900 : c.year, c.hour, c.minute, c.second);
    const std::string& dir = cfg.email_path;
    hdr a;
    a.subject = (prefix + name).substr(0, 49);
    a.from_name = "COURIER";
    a.to_name = "Sysop";
    a.date = date;
    a.dest_addr = address;
    a.orig_addr = cfg.address.substr(0, 14);
    a.attr = mode.attach;
    a.quality = uint8_t(cfg.msg_quality);
    int n;
    std::string path;
    int16_t st = store::create_message_from(dir, next, a, n, path);
    if (st != dos::kOk) {
        util::problem(kProgram, "cannot create the file-attach message for " + name + " to " +
                                    address + " in " + dir + " (DOS error " + std::to_string(st) + ")");
        return false;
    }
    next = n + 1;

    hdr b = a;
    b.raw = {};
    b.subject = name.substr(0, 49);
    b.from_name = "Courier v5.00";
    b.attr = mode.notify;
    st = store::create_message_from(dir, next, b, n, path);
    if (st == dos::kOk) {
        next = n + 1;
        char text[256];
        std::snprintf(text, sizeof text,
                      "Please check your inbound file area for the\nfile \"%s\".\n\n"
                      "Thank you,\n\n           TARN Robot File Handler\n\n",
                      name.c_str());
        st = store::append_text(path, text);
        if (st != dos::kOk) dos::delfil(path.c_str());
    }
    if (st != dos::kOk) {
        util::problem(kProgram, "cannot write the notification for " + name + " to " + address +
                                    " (DOS error " + std::to_string(st) + ")");
        return false;
    }
    node_record r;
    if (look_up(address, r) && r.non_tove) {
        store::PacketOptions opt;
        opt.header_path = "header";
        opt.product = 0x06;
        opt.extra_line_end = true;
        store::PackResult p = store::fido_net(opt, dir, n, b, r.echo_net, r.echo_node);
        if (p.kind == store::PackResult::PathTooLong)
            util::problem(kProgram, "notification " + path + " left unpacked: the packet path " +
                                        p.packet_path + " does not fit the 49 characters of a subject");
        else if (p.kind == store::PackResult::Failed)
            util::problem(kProgram, "notification " + path + " left unpacked: cannot write " +
                                        p.packet_path + " (DOS error " + std::to_string(p.status) + ")");
        else if (p.kind == store::PackResult::Appended && p.status != dos::kOk)
            util::problem(kProgram, "notification " + path + " is packed but could not be deleted");
    }
    return true;
}

// The marker gets the source's DOS date and time.
bool stamp_marker(const std::string& source, const std::string& marker) {
    int16_t fd;
    uint16_t date = 0, time = 0;
    if (dos::openfil(source.c_str(), dos::kRead, fd) != dos::kOk) return false;
    int16_t st = dos::getftime(fd, date, time);
    dos::closefil(fd);
    if (st != dos::kOk) return false;
    if (dos::openfil(marker.c_str(), dos::kReadWrite, fd) != dos::kOk &&
        dos::creatfil(marker.c_str(), 0, fd) != dos::kOk)
        return false;
    st = dos::setftime(fd, date, time);
    dos::closefil(fd);
    return st == dos::kOk;
}

}  // namespace

int main(int argc, char** argv) {
    config cfg = util::read_config(config::reader_prefix);
    util::banner("COURIER: Automatic Robot File Sender; v5.00\n");
    if (argc < 3) return 0;
    int next = store::find(cfg.email_path);
    Mode mode = mode_of(argv[1][0]);

    std::vector<std::string> words;
    if (!util::read_words(argv[2], words) || words.empty()) return 0;
    std::string spec = words[0];
    std::vector<std::string> pending;
    store::walk(cfg.email_path, next - 1, [&](int, const std::string& path) {
        hdr h;
        if (store::read_header(path, h) == dos::kOk) pending.push_back(h.subject);
    });
    std::vector<std::string> addresses;
    for (std::size_t i = 1; i < words.size(); ++i) addresses.push_back(words[i].substr(0, 14));

    std::size_t cut = spec.find_last_of("\\/");
    std::string prefix = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
    std::vector<std::string> names;
    dos::filstruc f;
    for (int16_t st = dos::findfrst(spec.c_str(), 0x10, f); st == dos::kOk; st = dos::findnext(f))
        names.push_back(dos::findname(f));
    if (names.empty()) {
        std::printf("File %s doesn't exist.\n", spec.c_str());
        return 0;
    }
    for (const std::string& name : names) {
        Stamp marker = dos::filexist(name.c_str()) ? day_of(name) : Stamp{};
        Stamp source = day_of(prefix + name);
        bool waiting = false;
        for (const std::string& s : pending)
            if (util::contains_blind(s, name)) waiting = true;
        if (!(source > marker) || waiting) {
            std::printf("%s already sent.\n", name.c_str());
            continue;
        }
        bool all = true;
        for (const std::string& address : addresses) {
            if (send(cfg, mode, next, prefix, name, address))
                std::printf("Sent %s to %s\n", name.c_str(), address.c_str());
            else
                all = false;
        }
        // Stamped only once every message for the file was written, so an
        // interrupted or failed run sends again rather than never.
        if (all && !stamp_marker(prefix + name, name))
            util::problem(kProgram, "cannot stamp the marker file " + name);
    }
    return 0;
}
