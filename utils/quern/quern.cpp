// quern: writes a file request for a remote system and, with a new request
// file, the TOVE message that carries it.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/mailutil.h"
#include "dosserv/dosserv.h"
#include "dosserv/textfile.h"
#include "formats/records.h"
#include "mailstore/store.h"

using namespace tarn;

namespace {

const char* const kProgram = "quern";
const char* const kUsage = "usage: quern -FR <mode> <net/node> <TOVE address> <file name>\n";

int digits(const char* s) {
    int v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 0;
    }
    if (strcasecmp(argv[1], "-FR") != 0) return 0;
    if (argc < 6 || !std::strchr(argv[3], '/')) {
        std::fputs(kUsage, stderr);
        return 0;
    }
    bool crash = std::strlen(argv[2]) > 1 && std::toupper(uint8_t(argv[2][1])) == 'C';
    int net = digits(argv[3]), node = digits(std::strchr(argv[3], '/') + 1);
    std::string address = std::string(argv[4]).substr(0, 14), file = argv[5];

    util::banner("QUERN: Tarn Batch File Requester; v1.00\n");
    std::printf("Requesting ' %s ' From %s\n\n", file.c_str(), address.c_str());
    std::printf("Using filename ' %04X%04X.REQ '\n\n", net & 0xFFFF, node & 0xFFFF);

    config cfg = util::read_config(440);
    const std::string& dir = cfg.email_path;
    char reqname[16];
    std::snprintf(reqname, sizeof reqname, "%04X%04X.REQ", net & 0xFFFF, node & 0xFFFF);
    std::string req = dir + reqname;

    dos::ClockReading c = dos::read_clock();
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d  %02d:%02d:%02d", c.month, c.day, c.year - 1900,
                  c.hour, c.minute, c.second);
    hdr h;
    h.to_name = "Sysop";
    h.from_name = "QUERN v1.00";
    h.subject = req.substr(0, 49);
    h.quality = 4;
    h.orig_addr = cfg.address.substr(0, 14);
    h.dest_addr = address;
    h.date = date;
    h.attr = kAttrTemporary | kAttrFileAttached | kAttrFileRequest | (crash ? kAttrCrash : 0);

    if (dos::filexist(req.c_str())) {
        std::printf("Existing File Request to that system, adding to it.\n\n");
        dos::TextWriter w;
        int16_t st = w.open(req.c_str(), true);
        if (st == dos::kOk) {
            w.put("\n" + file);
            st = w.close();
        }
        if (st != dos::kOk)
            util::problem(kProgram, "cannot add " + file + " to " + req + " (DOS error " +
                                        std::to_string(st) + ")");
        return 0;
    }

    // The request file and its carrier message come together or not at all.
    int16_t fd;
    int16_t st = dos::creatnew(req.c_str(), 0, fd);
    if (st == dos::kOk) {
        uint32_t put = 0;
        st = dos::writefil(fd, uint32_t(file.size()), file.data(), put);
        if (st == dos::kOk && put != file.size()) st = dos::kErrDiskFull;
        int16_t cst = dos::closefil(fd);
        if (st == dos::kOk) st = cst;
        if (st != dos::kOk) dos::delfil(req.c_str());
    }
    if (st != dos::kOk) {
        util::problem(kProgram, "cannot write the request file " + req + " (DOS error " +
                                    std::to_string(st) + ")");
        return 0;
    }
    int n;
    std::string path;
    st = store::create_message(dir, h, n, path);
    if (st != dos::kOk) {
        dos::delfil(req.c_str());
        util::problem(kProgram, "cannot create the request message in " + dir + " (DOS error " +
                                    std::to_string(st) + "); no request written");
        return 0;
    }
    std::printf("Creating ' %s '\n\n", path.c_str());
    return 0;
}
