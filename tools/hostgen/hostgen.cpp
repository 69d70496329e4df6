// hostgen: makes and shows the bulletin-board host's files that tovenet
// reads (sysinfo.qbs, the net-mail area's hdr<n>.sys and txt<n>.sys), and
// TOVE message files as a remote system's mailer would leave them. No program
// of the suite creates these; the mail demonstration and its test use this.
//
//   hostgen init SYSDIR AREADIR [area=N] [net=N] [node=N]
//   hostgen post AREADIR from=.. to=.. subject=.. net=N node=N [area=N] [crash]   (text on stdin)
//   hostgen show AREADIR [area=N]
//   hostgen tove FILE from=.. to=.. subject=.. orig=.. dest=.. [date=..]          (text on stdin)
//   hostgen read FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/host.h"
#include "formats/image.h"
#include "formats/records.h"

using namespace tarn;

namespace {

using Options = std::map<std::string, std::string>;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "hostgen: %s\n", what.c_str());
    std::exit(2);
}

Options options(int argc, char** argv, int first) {
    Options o;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        auto eq = a.find('=');
        if (eq == std::string::npos)
            o[a] = "1";
        else
            o[a.substr(0, eq)] = a.substr(eq + 1);
    }
    return o;
}

std::string get(const Options& o, const std::string& key, const std::string& fallback = "") {
    auto it = o.find(key);
    return it == o.end() ? fallback : it->second;
}

int number(const Options& o, const std::string& key, int fallback) {
    std::string v = get(o, key);
    return v.empty() ? fallback : std::atoi(v.c_str());
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) fail("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void spit(const std::string& path, const std::string& data, bool append = false) {
    std::ofstream f(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!f || !f.write(data.data(), std::streamsize(data.size())) || !f.flush())
        fail("cannot write " + path);
}


std::string stdin_text() {
    std::string s(std::istreambuf_iterator<char>(std::cin), {});
    return s;
}

std::string area_file(const std::string& dir, const char* kind, int area) {
    return dir + "/" + kind + std::to_string(area) + ".sys";
}

// The host ends its lines with CR alone, TOVE texts with CR LF; other
// control bytes are shown as ^X.
std::string printable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;  // a TOVE text's CR LF is one line end
        if (c == '\r')
            out += '\n';
        else if (c < 32 && c != '\n')
            out += '^', out += char(c + 64);
        else
            out += char(c);
    }
    return out;
}

std::string attributes(uint16_t attr) {
    std::string s;
    auto add = [&](uint16_t bit, const char* name) {
        if (attr & bit) s += s.empty() ? name : std::string(" ") + name;
    };
    add(kHostImported, "imported");
    add(kHostCrash, "crash");
    add(kHostFileAttached, "file");
    add(kHostExported, "exported");
    add(kHostWaiting, "waiting");
    return s.empty() ? "-" : s;
}

int init(const std::string& sysdir, const std::string& areadir, const Options& o) {
    int area = number(o, "area", 1);
    sysinfo s;
    s.net_area = int16_t(area);
    s.fido_net = uint16_t(number(o, "net", 250));
    s.fido_node = uint16_t(number(o, "node", 17));
    spit(sysdir + "/sysinfo.qbs", image(s));
    spit(area_file(areadir, "hdr", area), image(hdrinfo{}));
    spit(area_file(areadir, "txt", area), "");
    return 0;
}

int post(const std::string& areadir, const Options& o) {
    int area = number(o, "area", 1);
    std::string hdrs = area_file(areadir, "hdr", area), txts = area_file(areadir, "txt", area);
    std::string text = stdin_text();
    for (char& c : text)
        if (c == '\n') c = '\r';
    std::string old = slurp(txts);
    msghdr m;
    m.from = get(o, "from", "Sysop");
    m.to = get(o, "to", "Sysop");
    m.subject = get(o, "subject");
    m.date = get(o, "date", "24 Dec 26 12:00:00");
    m.dest_net = uint16_t(number(o, "net", 0));
    m.dest_node = uint16_t(number(o, "node", 0));
    m.attr = uint16_t(kHostWaiting | (o.count("crash") ? kHostCrash : 0));
    m.area = uint16_t(area);
    m.text_offset = int32_t(old.size());
    m.text_length = int32_t(text.size());
    spit(txts, text, true);
    spit(hdrs, image(m), true);
    return 0;
}

int show(const std::string& areadir, const Options& o) {
    int area = number(o, "area", 1);
    std::string hdrs = slurp(area_file(areadir, "hdr", area));
    std::string txts = slurp(area_file(areadir, "txt", area));
    std::size_t n = hdrs.size() < hdrinfo::size ? 0 : (hdrs.size() - hdrinfo::size) / msghdr::size;
    std::printf("area %d: %zu message%s\n", area, n, n == 1 ? "" : "s");
    for (std::size_t k = 0; k < n; ++k) {
        msghdr m = decode_from<msghdr>(hdrs, hdrinfo::size + k * msghdr::size);
        std::printf("#%zu  %s -> %s (%u/%u)  [%s]\n    subject: %s\n    date: %s\n", k + 1,
                    m.from.c_str(), m.to.c_str(), m.dest_net, m.dest_node,
                    attributes(m.attr).c_str(), m.subject.c_str(), m.date.c_str());
        if (m.orig_net || m.orig_node) std::printf("    from FidoNet %u/%u\n", m.orig_net, m.orig_node);
        std::string body;
        if (m.text_offset >= 0 && m.text_length > 0 && std::size_t(m.text_offset) <= txts.size())
            body = txts.substr(std::size_t(m.text_offset), std::size_t(m.text_length));
        std::istringstream lines(printable(body));
        for (std::string line; std::getline(lines, line);) std::printf("    | %s\n", line.c_str());
    }
    return 0;
}

int tove(const std::string& file, const Options& o) {
    hdr h;
    h.from_name = get(o, "from");
    h.to_name = get(o, "to");
    h.subject = get(o, "subject");
    h.orig_addr = get(o, "orig");
    h.dest_addr = get(o, "dest");
    h.date = get(o, "date", "12-24-26 12:00:00");
    h.quality = uint8_t(number(o, "quality", 3));
    std::string text = stdin_text(), body;
    for (char c : text) {
        if (c == '\n') body += '\r';
        body += c;
    }
    spit(file, image(h) + body);
    return 0;
}

int read(const std::string& file) {
    std::string data = slurp(file);
    if (data.size() < hdr::size) fail(file + " is shorter than a message header");
    hdr h = decode_from<hdr>(data, 0);
    std::printf("%s -> %s  (%s -> %s)  attr %04X\n    subject: %s\n    date: %s\n",
                h.from_name.c_str(), h.to_name.c_str(), h.orig_addr.c_str(), h.dest_addr.c_str(),
                h.attr, h.subject.c_str(), h.date.c_str());
    std::istringstream lines(printable(data.substr(hdr::size)));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() || lines.peek() != EOF) std::printf("    | %s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "init" && argc >= 4) return init(argv[2], argv[3], options(argc, argv, 4));
    if (cmd == "post" && argc >= 3) return post(argv[2], options(argc, argv, 3));
    if (cmd == "show" && argc >= 3) return show(argv[2], options(argc, argv, 3));
    if (cmd == "tove" && argc >= 3) return tove(argv[2], options(argc, argv, 3));
    if (cmd == "read" && argc >= 3) return read(argv[2]);
    std::fprintf(stderr,
                 "usage: hostgen init SYSDIR AREADIR [area=N] [net=N] [node=N]\n"
                 "       hostgen post AREADIR from=.. to=.. subject=.. net=N node=N [crash] < text\n"
                 "       hostgen show AREADIR\n"
                 "       hostgen tove FILE from=.. to=.. subject=.. orig=.. dest=.. < text\n"
                 "       hostgen read FILE\n");
    return 2;
}
