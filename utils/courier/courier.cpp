#include "courier/courier.h"

#include <algorithm>
#include <set>
#include <utility>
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

const char* const kNotifier = "Courier v5.00";

// Packs a notification for a FidoNet system into that system's packet; its
// file becomes the packet's carrier or goes. Told when it stays unpacked;
// false then, and when anything else of it failed.
bool pack_notification(const std::string& dir, int n, const std::string& path, hdr& b,
                       const node_record& r) {
    store::PacketOptions opt;
    opt.header_path = "header";
    opt.product = 0x06;
    opt.extra_line_end = true;
    store::PackResult p = store::fido_net(opt, dir, n, b, r.echo_net, r.echo_node);
    if (!p.set_aside.empty())
        mail::problem(kProgram, "packet " + p.packet_path + " was torn (a run was cut short); kept as " +
                                    p.set_aside + ", its whole messages go on in a fresh packet");
    if (p.kind == store::PackResult::PathTooLong)
        mail::problem(kProgram, "notification " + path + " left unpacked: the packet path " +
                                    p.packet_path + " does not fit the 49 characters of a subject");
    else if (p.kind == store::PackResult::Failed)
        mail::problem(kProgram, "notification " + path + " left unpacked: cannot " +
                                    (p.origin_unreadable ? "read header" : "write " + p.packet_path) +
                                    " (DOS error " + std::to_string(p.status) + ")");
    else if (p.kind == store::PackResult::Appended && p.status != dos::kOk)
        mail::problem(kProgram, "notification " + path + " is packed but could not be deleted");
    else if (p.kind == store::PackResult::NewPacket && p.status != dos::kOk)
        mail::problem(kProgram, "notification " + path + " is packed, but its folder could not be forced to the disk (DOS error " +
                                    std::to_string(p.status) + ")");
    else
        return true;
    return false;
}

// Sends one file to one address: the notification first (packed at once
// for a FidoNet system), then the file-attach message, which takes the
// number before it. A file-attach message waiting in the store thus always
// means that the delivery is complete. No when the delivery could not be
// written; Told when it was, but the notification could not be packed (its
// problem told). notify false: the notification waits already.
enum class Sent { No, Yes, Told };
Sent send(const config& cfg, const Mode& mode, int& next, const std::string& prefix,
          const std::string& name, const std::string& address, const Lists& lists, bool notify) {
    dos::ClockReading c = dos::read_clock();
    char date[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d %02d:%02d:%02d", c.month, c.day,
                  c.year > 1900 ? c.year - 1900 : c.year, c.hour, c.minute, c.second);
    const std::string& dir = cfg.email_path;
    hdr a;
    a.subject = prefix + name;
    a.from_name = "COURIER";
    a.to_name = "Sysop";
    a.date = date;
    a.dest_addr = address;
    a.orig_addr = cfg.address.substr(0, 14);
    a.attr = mode.attach;
    a.quality = uint8_t(cfg.msg_quality);

    hdr b = a;
    b.raw = {};
    b.subject = name;
    b.from_name = kNotifier;
    b.attr = mode.notify;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Please check your inbound file area for the\nfile \"%s\".\n\n"
                  "Thank you,\n\n           TARN Robot File Handler\n\n",
                  name.c_str());
    int n = next;
    std::string path;
    // The two messages go together: no number may be left for the second.
    int16_t st = next < store::kMaxNumber ? dos::kOk : store::kErrNoNumber;
    // A notification a run cut short left waiting is not written twice.
    if (st == dos::kOk && notify) st = store::create_message_from(dir, next + 1, b, n, path, text);
    if (st != dos::kOk) {
        mail::problem(kProgram, "cannot write the notification for " + name + " to " + address +
                                    " in " + store::folder_text(dir) + " (" + store::status_text(st) + ")");
        return Sent::No;
    }
    int notified = n;
    node_record r;
    bool packed = true;
    if (notify && lists.look_up(address, r) && r.non_tove) packed = pack_notification(dir, n, path, b, r);

    st = store::create_message_from(dir, next, a, n, path);
    if (st != dos::kOk) {
        mail::problem(kProgram, "cannot create the file-attach message for " + name + " to " +
                                    address + " in " + store::folder_text(dir) + " (" + store::status_text(st) +
                                    "); its notification is sent alone");
        next = notified + 1;
        return Sent::No;
    }
    next = std::max(n, notified) + 1;
    return packed ? Sent::Yes : Sent::Told;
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
    int16_t cst = dos::closefil(fd);
    return st == dos::kOk && cst == dos::kOk;
}

}  // namespace

Mode mode_of(char c) {
    if (c == 'C' || c == 'c') return {kAttrFileAttached | kAttrCrash, kAttrCrash};
    if (c == 'K' || c == 'k') return {kAttrFileAttached | kAttrCrash | kAttrTemporary, kAttrCrash};
    return {kAttrFileAttached, 0};
}

bool read_list(const char* path, List& list, int16_t* status) {
    std::vector<std::string> words;
    if (!mail::read_words(path, words, status) || words.empty()) return false;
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

bool Lists::look_up(const std::string& address, node_record& found) const {
    for (const node_record& r : nodes)
        if (text::equal_blind(r.tove_address, address)) {
            found = r;
            return true;
        }
    return false;
}

int16_t load_lists(const char* nodelist, Lists& lists) {
    std::string file;
    int16_t st = dos::readall(nodelist, file);
    if (st == dos::kErrFileNotFound || st == dos::kErrPathNotFound) return dos::kOk;
    if (st != dos::kOk) return st;
    for (std::size_t k = 0; k + node_record::size <= file.size(); k += node_record::size)
        lists.nodes.push_back(node_record::decode(reinterpret_cast<const uint8_t*>(file.data()) + k));
    return dos::kOk;
}

bool look_up(const char* nodelist, const std::string& address, node_record& found) {
    Lists lists;
    return load_lists(nodelist, lists) == dos::kOk && lists.look_up(address, found);
}

int run(int argc, const char* const* argv) {
    config cfg;
    if (!mail::read_config(kProgram, config::reader_prefix, mail::kNeedsQuality, cfg)) return 1;
    mail::sweep_store(kProgram, cfg.email_path);
    mail::banner("COURIER: Automatic Robot File Sender; v5.00\n");
    if (argc < 3) return 0;
    int16_t lst;
    std::vector<store::Listed> present = store::list(cfg.email_path, "HTM", &lst);
    if (lst != dos::kOk) {
        mail::problem(kProgram, "cannot read the message folder " + cfg.email_path + " (DOS error " +
                                    std::to_string(lst) + "); nothing sent");
        return 1;
    }
    int next = present.empty() ? 1 : present.back().number + 1;
    Mode mode = mode_of(argv[1][0]);

    List list;
    int16_t lstat = dos::kOk;
    if (!read_list(argv[2], list, &lstat)) {
        // A list that is not there ends the run quietly; one that cannot
        // be read is told.
        if (lstat != dos::kOk && lstat != dos::kErrFileNotFound && lstat != dos::kErrPathNotFound) {
            mail::problem(kProgram, std::string("cannot read ") + argv[2] + " (DOS error " + std::to_string(lstat) +
                                        "); nothing sent");
            return 1;
        }
        return 0;
    }
    // An address cut to fit its field would send the file elsewhere.
    for (const std::string& address : list.addresses)
        if (address.size() > hdr::addr_max) {
            mail::problem(kProgram, std::string("the address ") + address + " in " + argv[2] + " has " +
                                        std::to_string(address.size()) + " characters, more than the " +
                                        std::to_string(hdr::addr_max) + " of a TOVE address; nothing sent");
            return 1;
        }
    const std::string& pattern = list.pattern;
    // Only a nodelist or origin record that is not there counts as empty:
    // one that cannot be read would send plain mail to FidoNet systems or
    // packets from 0/0.
    Lists lists;
    if (int16_t st = load_lists("nodelist.dat", lists); st != dos::kOk) {
        mail::problem(kProgram, "cannot read nodelist.dat (DOS error " + std::to_string(st) + "); nothing sent");
        return 1;
    }
    {
        uint8_t origin[header_record::reader_prefix];
        uint32_t got = 0;
        int16_t st = dos::readat("header", 0, origin, sizeof origin, got);
        if (st != dos::kOk && st != dos::kErrFileNotFound && st != dos::kErrPathNotFound) {
            mail::problem(kProgram, "cannot read header (DOS error " + std::to_string(st) + "); nothing sent");
            return 1;
        }
    }
    // So would a packet its carrier's subject cannot name: the whole list
    // waits rather than send to some of its systems on every run.
    for (const std::string& address : list.addresses) {
        node_record r;
        if (!lists.look_up(address, r) || !r.non_tove) continue;
        std::string pkt = cfg.email_path + store::packet_name(r.echo_net, r.echo_node);
        if (pkt.size() > hdr::subject_max) {
            mail::problem(kProgram, "the packet path " + pkt + " for " + address + " has " +
                                        std::to_string(pkt.size()) + " characters, more than the " +
                                        std::to_string(hdr::subject_max) +
                                        " a subject holds (shorten email path in tarn.ini); nothing sent");
            return 1;
        }
    }
    std::vector<hdr> pending;
    // The notifications waiting, by file name and address.
    std::set<std::pair<std::string, std::string>> noted;
    for (const store::Listed& e : present) {
        if (e.directory) continue;
        int n = e.number;
        std::string path = cfg.email_path + e.name;
        hdr h;
        if (int16_t st = store::read_header(path, h); st != dos::kOk) {
            // Whether it carries a file already cannot be known: nothing is sent.
            mail::problem(kProgram, "cannot read " + path + " (DOS error " + std::to_string(st) + "); nothing sent");
            return 1;
        }
        pending.push_back(h);
        if (h.from_name == kNotifier && !(h.attr & kAttrFileAttached))
            noted.insert({text::uppered(h.subject), text::uppered(h.dest_addr)});
        // A notification for a FidoNet system that a run cut short before
        // packing it is packed now.
        node_record r;
        if (h.from_name == kNotifier && !(h.attr & kAttrFileAttached) && lists.look_up(h.dest_addr, r) &&
            r.non_tove) {
            mail::problem(kProgram, "notification " + path + " was left unpacked by a run cut short; packing it now");
            pack_notification(cfg.email_path, n, path, h, r);
        }
    }
    std::size_t cut = pattern.find_last_of("\\/");
    std::string prefix = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    std::vector<std::string> names;
    dos::filstruc f;
    int16_t fst = dos::findfrst(pattern.c_str(), dos::kScanFilesAndFolders, f);
    if (fst != dos::kOk && fst != dos::kErrNoMoreFiles && fst != dos::kErrFileNotFound &&
        fst != dos::kErrPathNotFound) {
        mail::problem(kProgram, "cannot read the files of " + pattern + " (DOS error " + std::to_string(fst) +
                                    "); nothing sent");
        return 1;
    }
    for (int16_t st = fst; st == dos::kOk; st = dos::findnext(f)) names.push_back(dos::findname(f));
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
        // Waiting: a message names the file. Only where all of them are
        // this program's own deliveries is it decided per destination.
        bool waiting = false, foreign = false;
        for (const hdr& h : pending)
            if (text::contains_blind(h.subject, name)) {
                waiting = true;
                bool own = (h.from_name == "COURIER" && (h.attr & kAttrFileAttached)) || h.from_name == kNotifier;
                if (!own) foreign = true;
            }
        if (!(source > marker) || foreign) {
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
        // Decided per destination: one whose file-attach message for the
        // file still waits has it (a run cut short between destinations, or
        // the mailer not yet there); the others get it now.
        std::vector<std::string> todo;
        for (const std::string& address : list.addresses) {
            bool has = false;
            for (const hdr& h : pending)
                if ((h.attr & kAttrFileAttached) && text::equal_blind(h.dest_addr, address) &&
                    text::contains_blind(h.subject, name))
                    has = true;
            if (!has) todo.push_back(address);
        }
        if (waiting && todo.empty()) {
            std::printf("%s already sent.\n", name.c_str());
            if (!list.addresses.empty() && !stamp_marker(prefix + name, name))
                mail::problem(kProgram, "cannot stamp the marker file " + name);
            continue;
        }
        bool all = true;
        for (const std::string& address : todo) {
            Sent sent = send(cfg, mode, next, prefix, name, address, lists,
                             !noted.count({text::uppered(name.substr(0, 49)), text::uppered(address)}));
            if (sent != Sent::No)
                std::printf("Sent %s to %s\n", name.c_str(), address.c_str());
            if (sent == Sent::No) all = false;
            if (sent != Sent::Yes) failed = true;
        }
        // Stamped only once every message for the file was written, so an
        // interrupted or failed run sends again rather than never.
        if (all && !stamp_marker(prefix + name, name)) {
            mail::problem(kProgram, "cannot stamp the marker file " + name);
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace tarn::courier
