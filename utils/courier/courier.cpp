#include "courier/courier.h"

#include <cstdio>

#include "common/mail.h"
#include "dosserv/dosserv.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"
#include "util/text.h"

namespace tarn::courier {

namespace {

const char* const kProgram = "courier";

// The date of the first file matching path, hidden and system ones too.
Stamp day_of(const std::string& path) {
    dos::filstruc f;
    if (dos::findfrst(path.c_str(), dos::kScanAllFiles, f) != dos::kOk) return {};
    return stamp_of(f.date());
}

// Sends one file to one address: the file-attach message and the
// notification. No when nothing was written; Told when both messages were
// written but the notification could not be packed (its problem told).
enum class Sent { No, Yes, Told };
Sent send(const config& cfg, const Mode& mode, int& next, const std::string& prefix,
          const std::string& name, const std::string& address) {
    dos::ClockReading c = dos::read_clock();
    char date[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d %02d:%02d:%02d", c.month, c.day,
                  c.year > 1900 ? c.year - 1900 : c.year, c.hour, c.minute, c.second);
    const std::string& dir = cfg.email_path;
    // A system that takes packets gets the notification in one.
    node_record r;
    bool packed = look_up("nodelist.dat", address, r) && r.non_tove;
    hdr a;
    a.subject = prefix + name;
    a.from_name = "COURIER";
    a.to_name = "Sysop";
    a.date = date;
    a.dest_addr = address;
    a.orig_addr = cfg.address.substr(0, 14);
    a.attr = mode.attach;
    a.quality = uint8_t(cfg.msg_quality);
    int n;
    std::string path;
    // The two messages go together: no number may be left for the second.
    int16_t st = next < store::kMaxNumber ? store::create_message_from(dir, next, a, n, path)
                                          : store::kErrNoNumber;
    if (st != dos::kOk) {
        mail::problem(kProgram, "cannot create the file-attach message for " + name + " to " +
                                    address + " in " + store::folder_text(dir) + " (" +
                                    store::status_text(st) + ")");
        return Sent::No;
    }
    next = n + 1;
    std::string attach = path;

    hdr b = a;
    b.raw = {};
    b.subject = name;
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
        dos::delfil(attach.c_str());
        mail::problem(kProgram, "cannot write the notification for " + name + " to " + address +
                                    " (" + store::status_text(st) + "); the file-attach message is taken back");
        return Sent::No;
    }
    if (packed) {
        store::PacketOptions opt;
        opt.header_path = "header";
        opt.product = 0x06;
        opt.extra_line_end = true;
        store::PackResult p = store::fido_net(opt, dir, n, b, r.echo_net, r.echo_node);
        if (p.kind == store::PackResult::PathTooLong || p.kind == store::PackResult::Failed) {
            mail::problem(kProgram, "notification " + path + " left unpacked: cannot write " +
                                        p.packet_path + " (DOS error " + std::to_string(p.status) + ")");
            return Sent::Told;
        }
        if (p.kind == store::PackResult::Appended && p.status != dos::kOk) {
            mail::problem(kProgram, "notification " + path + " is packed but could not be deleted");
            return Sent::Told;
        }
    }
    return Sent::Yes;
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

Mode mode_of(char c) {
    if (c == 'C' || c == 'c') return {kAttrFileAttached | kAttrCrash, kAttrCrash};
    if (c == 'K' || c == 'k') return {kAttrFileAttached | kAttrCrash | kAttrTemporary, kAttrCrash};
    return {kAttrFileAttached, 0};
}

bool read_list(const char* path, List& list) {
    std::vector<std::string> words;
    if (!mail::read_words(path, words) || words.empty()) return false;
    list.pattern = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) list.addresses.push_back(words[i]);
    return true;
}

Stamp stamp_of(uint16_t d) {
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

bool look_up(const char* nodelist, const std::string& address, node_record& found) {
    int16_t fd;
    if (dos::openfil(nodelist, dos::kRead, fd) != dos::kOk) return false;
    uint8_t rec[node_record::size];
    uint32_t got;
    bool hit = false;
    while (dos::readfil(fd, sizeof rec, rec, got) == dos::kOk && got == sizeof rec) {
        node_record r = node_record::decode(rec);
        if (text::equal_blind(r.tove_address, address)) {
            found = r;
            hit = true;
            break;
        }
    }
    dos::closefil(fd);
    return hit;
}

int run(int argc, const char* const* argv) {
    config cfg;
    if (!mail::read_config(kProgram, config::reader_prefix, mail::kNeedsQuality, cfg)) return 1;
    mail::banner("COURIER: Automatic Robot File Sender; v5.00\n");
    if (argc < 3) return 0;
    int next = store::find(cfg.email_path);
    Mode mode = mode_of(argv[1][0]);

    List list;
    if (!read_list(argv[2], list)) return 0;
    // An address cut to fit its field would send the file elsewhere.
    for (const std::string& address : list.addresses)
        if (address.size() > hdr::addr_max) {
            mail::problem(kProgram, std::string("the address ") + address + " in " + argv[2] + " has " +
                                        std::to_string(address.size()) + " characters, more than the " +
                                        std::to_string(hdr::addr_max) + " of a TOVE address; nothing sent");
            return 1;
        }
    // So would a packet its carrier's subject cannot name: the whole list
    // waits rather than send to some of its systems on every run.
    for (const std::string& address : list.addresses) {
        node_record r;
        if (!look_up("nodelist.dat", address, r) || !r.non_tove) continue;
        std::string pkt = cfg.email_path + store::packet_name(r.echo_net, r.echo_node);
        if (pkt.size() > hdr::subject_max) {
            mail::problem(kProgram, "the packet path " + pkt + " for " + address + " has " +
                                        std::to_string(pkt.size()) + " characters, more than the " +
                                        std::to_string(hdr::subject_max) +
                                        " a subject holds (shorten email path in tarn.ini); nothing sent");
            return 1;
        }
    }
    const std::string& pattern = list.pattern;
    std::vector<std::string> pending;
    store::walk(cfg.email_path, next - 1, [&](int, const std::string& path) {
        hdr h;
        if (store::read_header(path, h) == dos::kOk) pending.push_back(h.subject);
    });
    std::size_t cut = pattern.find_last_of("\\/");
    std::string prefix = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    std::vector<std::string> names;
    dos::filstruc f;
    for (int16_t st = dos::findfrst(pattern.c_str(), dos::kScanFilesAndFolders, f); st == dos::kOk;
         st = dos::findnext(f))
        names.push_back(dos::findname(f));
    // Only 8.3 names take part in a pattern: say which names it passed by.
    for (const std::string& skipped : dos::findlong(pattern.c_str()))
        mail::problem(kProgram, "skipped " + prefix + skipped +
                                    ": not a DOS 8.3 name, so the pattern does not take it");
    if (names.empty()) {
        std::printf("File %s doesn't exist.\n", pattern.c_str());
        return 0;
    }
    bool failed = false;
    for (const std::string& name : names) {
        Stamp marker = dos::filexist(name.c_str()) ? day_of(name) : Stamp{};
        Stamp source = day_of(prefix + name);
        bool waiting = false;
        for (const std::string& s : pending)
            if (text::contains_blind(s, name)) waiting = true;
        if (!(source > marker) || waiting) {
            std::printf("%s already sent.\n", name.c_str());
            continue;
        }
        // The carrier's subject holds the file's full path: one cut short
        // would name a file that does not exist.
        if (std::string whole = prefix + name;
            !list.addresses.empty() && whole.size() > hdr::subject_max) {
            mail::problem(kProgram, name + " not sent: its path " + whole + " has " +
                                        std::to_string(whole.size()) + " characters, more than the " +
                                        std::to_string(hdr::subject_max) +
                                        " a subject holds; the marker is left as it was");
            failed = true;
            continue;
        }
        bool all = true;
        for (const std::string& address : list.addresses) {
            Sent sent = send(cfg, mode, next, prefix, name, address);
            if (sent != Sent::No)
                std::printf("Sent %s to %s\n", name.c_str(), address.c_str());
            if (sent == Sent::No) all = false;
            if (sent != Sent::Yes) failed = true;
        }
        // Stamped only once every message for the file was written, so an
        // interrupted or failed run sends again rather than never.
        if (all && !stamp_marker(prefix + name, name))
            mail::problem(kProgram, "cannot stamp the marker file " + name);
    }
    return failed ? 1 : 0;
}

}  // namespace tarn::courier
