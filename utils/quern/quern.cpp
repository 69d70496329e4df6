#include "quern/quern.h"

#include <cstdio>
#include <cstring>

#include "common/mail.h"
#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"
#include "util/text.h"

namespace tarn::quern {

namespace {

const char* const kProgram = "quern";
const char* const kUsage = "usage: quern -FR <mode> <net/node> <TOVE address> <file name>   (quern --help tells more)\n";

}  // namespace

uint16_t digits16(const char* s) {
    // No blank or sign before the digits.
    return *s >= '0' && *s <= '9' ? uint16_t(text::leading_number(s)) : 0;
}

std::string request_name(uint16_t net, uint16_t node) {
    char name[16];
    std::snprintf(name, sizeof name, "%04X%04X.REQ", unsigned(net), unsigned(node));
    return name;
}

Call read_args(int argc, const char* const* argv, Request& r) {
    if (argc < 2) return Call::Usage;
    if (!text::equal_blind(argv[1], "-FR")) return Call::Quiet;
    if (argc < 6 || !std::strchr(argv[3], '/')) return Call::Usage;
    r.crash = std::strlen(argv[2]) > 1 && text::upper(argv[2][1]) == 'C';
    r.net = digits16(argv[3]);
    r.node = digits16(std::strchr(argv[3], '/') + 1);
    r.address = argv[4];
    r.file = argv[5];
    return Call::Request;
}

int run(int argc, const char* const* argv) {
    Request q;
    switch (read_args(argc, argv, q)) {
        case Call::Quiet: return 0;
        case Call::Usage: std::fputs(kUsage, stderr); return 0;
        case Call::Request: break;
    }
    std::string reqname = request_name(q.net, q.node);

    mail::banner("QUERN: Tarn Batch File Requester; v1.00\n");
    std::printf("Requesting ' %s ' From %s\n\n", q.file.c_str(), q.address.c_str());
    std::printf("Using filename ' %s '\n\n", reqname.c_str());

    config cfg;
    if (!mail::read_config(kProgram, config::quern_prefix, mail::kNeedsFolder, cfg)) return 1;
    mail::sweep_store(kProgram, cfg.email_path);
    const std::string& dir = cfg.email_path;
    std::string req = dir + reqname;
    // Neither field may be cut: the message would go elsewhere, or name a
    // request file that does not exist.
    if (q.address.size() > hdr::addr_max) {
        mail::problem(kProgram, "the address " + q.address + " has " + std::to_string(q.address.size()) +
                                    " characters, more than the " + std::to_string(hdr::addr_max) +
                                    " of a TOVE address; no request written");
        return 1;
    }
    if (req.size() > hdr::subject_max) {
        mail::problem(kProgram, "the request file path " + req + " has " + std::to_string(req.size()) +
                                    " characters, more than the " + std::to_string(hdr::subject_max) +
                                    " a subject holds (shorten email path in tarn.ini); no request written");
        return 1;
    }

    dos::ClockReading c = dos::read_clock();
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d  %02d:%02d:%02d", c.month, c.day, c.year - 1900,
                  c.hour, c.minute, c.second);
    hdr h;
    h.to_name = "Sysop";
    h.from_name = "QUERN v1.00";
    h.subject = req;
    h.quality = 4;
    h.orig_addr = cfg.address.substr(0, 14);
    h.dest_addr = q.address;
    h.date = date;
    h.attr = kAttrTemporary | kAttrFileAttached | kAttrFileRequest | (q.crash ? kAttrCrash : 0);

    if (dos::filexist(req.c_str())) {
        std::printf("Existing File Request to that system, adding to it.\n\n");
        int16_t st = store::append_text(req, "\n" + q.file);
        if (st != dos::kOk) {
            mail::problem(kProgram, "cannot add " + q.file + " to " + req + " (" + store::status_text(st) +
                                        "); the request file is left as it was");
            return 1;
        }
        // A request file without its carrier (a run cut short between the
        // two) would never be sent: it gets one.
        if (!store::has_carrier(dir, req)) {
            int n;
            std::string path;
            st = store::find(dir) > store::kMaxNumber ? store::kErrNoNumber : store::create_message(dir, h, n, path);
            if (st != dos::kOk) {
                mail::problem(kProgram, "the request file " + req + " has no message to carry it, and none can be created (" +
                                            store::status_text(st) + ")");
                return 1;
            }
            mail::problem(kProgram, "the request file " + req + " had no message to carry it (a run was cut short); " +
                                        path + " carries it now");
        }
        return 0;
    }

    // The request file and its carrier message come together or not at all.
    auto no_message = [&](int16_t st) {
        mail::problem(kProgram, "cannot create the request message in " + store::folder_text(dir) +
                                    " (" + store::status_text(st) + "); no request written");
        return 1;
    };
    if (store::find(dir) > store::kMaxNumber) return no_message(store::kErrNoNumber);
    int16_t st = dos::writenew(req.c_str(), q.file.data(), uint32_t(q.file.size()));
    if (st != dos::kOk) {
        mail::problem(kProgram, "cannot write the request file " + req + " in " + store::folder_text(dir) +
                                    " (" + store::status_text(st) + ")");
        return 1;
    }
    int n;
    std::string path;
    st = store::create_message(dir, h, n, path);
    if (st != dos::kOk) {
        dos::delfil(req.c_str());
        return no_message(st);
    }
    std::printf("Creating ' %s '\n\n", path.c_str());
    return 0;
}

}  // namespace tarn::quern
