#include "bsolink/bsolink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "bsolink/pktread.h"
#include "common/mail.h"
#include "dosserv/dosserv.h"
#include "dosserv/hostpath.h"
#include "dosserv/textfile.h"
#include "formats/config.h"
#include "formats/packet.h"
#include "formats/records.h"
#include "mailstore/nodelists.h"
#include "mailstore/store.h"
#include "util/text.h"

namespace tarn::bso {

namespace {

const char* const kProgram = "bsolink";
const char* const kUsage =
    "usage: bsolink [--system DIR] [--outbound DIR] [--inbound DIR] [--zone N]\n"
    "               [--busy-timeout SECONDS] [out | in]   (bsolink --help tells more)\n";

// Packets larger than this are set aside unread.
constexpr std::size_t kMaxPacket = std::size_t(256) << 20;
// Messages written between two forcings of the store folder and the
// progress record to the disk.
constexpr int kBatch = 256;

}  // namespace

bool read_control(const std::string& path, Settings& s, std::string& why) {
    dos::TextReader r;
    if (r.open(path.c_str()) != dos::kOk) return true;
    std::string line;
    int n = 0;
    while (r.getline(line)) {
        ++n;
        if (std::size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
        std::size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        std::size_t b = line.find_first_of(" \t", a);
        std::string key = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
        std::string value;
        if (b != std::string::npos) {
            std::size_t c = line.find_first_not_of(" \t", b);
            std::size_t e = line.find_last_not_of(" \t\r");
            if (c != std::string::npos) value = line.substr(c, e - c + 1);
        }
        auto number = [&](long& v) {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return false;
            v = std::strtol(value.c_str(), nullptr, 10);
            return true;
        };
        long v = 0;
        if (text::equal_blind(key, "Outbound") && !value.empty())
            s.outbound = value;
        else if (text::equal_blind(key, "Inbound") && !value.empty())
            s.inbound = value;
        else if (text::equal_blind(key, "Zone") && number(v) && v >= 1 && v <= 4095)
            s.zone = int(v);
        else if (text::equal_blind(key, "BusyTimeout") && number(v))
            s.busy_timeout = v;
        else {
            why = path + " line " + std::to_string(n) + ": cannot use \"" + line.substr(a) + "\"";
            return false;
        }
    }
    return true;
}

std::string node_stem(int net, int node) {
    char b[16];
    std::snprintf(b, sizeof b, "%04x%04x", net & 0xFFFF, node & 0xFFFF);
    return b;
}

std::string zone_folder(const std::string& base, int zone, int default_zone) {
    if (zone == default_zone || zone == 0) return base;
    char b[8];
    std::snprintf(b, sizeof b, ".%03x", zone & 0xFFF);
    return base + b;
}

std::string store_text(std::string_view t) {
    std::string out;
    out.reserve(t.size() + t.size() / 32);
    for (char c : t) {
        if (c == '\n') continue;
        if (c == '\r') {
            out += "\r\n";
            continue;
        }
        out += c;
    }
    return out;
}

namespace {

struct Run {
    Settings set;
    config cfg;
    header_record own;
    store::Nodelists nodes{""};
    int problems = 0;

    void problem(const std::string& what) {
        ++problems;
        mail::problem(kProgram, what);
    }
    void say(const std::string& what) {
        std::fputs(what.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    int default_zone() const { return set.zone; }
};

std::string absolute(const std::string& p) {
    std::error_code ec;
    auto a = std::filesystem::absolute(p, ec);
    if (ec) return p;
    return a.lexically_normal().string();
}

bool is_dir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a folder (and the folders above it) when missing.
bool make_folder(const std::string& p) {
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return is_dir(p);
}

std::string file_name(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The lines of a text file, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = text.find('\n', i);
        std::string l = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
        if (e == std::string::npos) break;
        i = e + 1;
    }
    return out;
}

// Appends bytes to a file (made when missing) and forces them to the disk;
// a file that ends without a line end gets one first. Status 0 only when
// all of it is durable; a failed append is cut back.
int16_t append_durably(const std::string& path, const std::string& old, const std::string& add,
                       bool force = true) {
    std::string bytes = add;
    if (!old.empty() && old.back() != '\n') bytes = "\n" + bytes;
    int16_t fd;
    bool made = false;
    int16_t st = dos::openfil(path.c_str(), dos::kReadWrite, fd);
    if (st == dos::kErrFileNotFound) {
        st = dos::creatnew(path.c_str(), 0, fd);
        made = true;
    }
    if (st != dos::kOk) return st;
    int32_t end = 0;
    st = dos::seekfil(fd, 2, 0, end);
    if (st == dos::kOk) st = dos::writeall(fd, uint32_t(bytes.size()), bytes.data());
    if (st == dos::kOk && force) st = dos::syncfil(fd);
    if (st != dos::kOk) dos::cutfil(fd, end);
    int16_t cst = dos::closefil(fd);
    if (st == dos::kOk) st = cst;
    if (st == dos::kOk && made && force) st = dos::syncdir(path.c_str());
    return st;
}

// --- The busy flag of a node ----------------------------------------------------

// The process number in a busy flag bsolink wrote ("bsolink PID"), else 0.
int own_kind_pid(const std::string& path) {
    std::string text;
    if (dos::readall(path.c_str(), text) != dos::kOk) return 0;
    int pid = 0;
    char nl = 0;
    if (std::sscanf(text.c_str(), "bsolink %d%c", &pid, &nl) != 2 || nl != '\n') return 0;
    return pid;
}

// Removes the flags in the making of stopped runs (".bsolink.PID.bsy"),
// once per folder.
void sweep_flags(Run& r, const std::string& folder) {
    static std::set<std::string> swept;
    if (!swept.insert(folder).second) return;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        int pid = 0;
        char tail[8] = {};
        if (std::sscanf(n.c_str(), ".bsolink.%d.%3s", &pid, tail) == 2 && std::string(tail) == "bsy" &&
            pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            ::unlink(e.path().c_str());
            r.say("Removed " + e.path().string() + ", left by a run that was stopped");
        }
    }
}

class Busy {
public:
    // Takes the flag; false when a live one is there. One older than the
    // timeout is taken over (and told).
    bool take(Run& r, const std::string& path) {
        // The flag appears with its contents: written under a name of this
        // run, then linked to the flag's name (which fails when it exists).
        std::string folder = path.substr(0, path.rfind('/') + 1);
        sweep_flags(r, folder);
        std::string mine = folder + ".bsolink." + std::to_string(::getpid()) + ".bsy";
        int tfd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);  // this run's own name, linked whole
        if (tfd < 0) {
            r.problem("cannot write a busy flag in " + folder + " (" + std::strerror(errno) + ")");
            return false;
        }
        std::string stamp = "bsolink " + std::to_string(::getpid()) + "\n";
        bool wrote = ::write(tfd, stamp.data(), stamp.size()) == ssize_t(stamp.size());
        ::close(tfd);
        if (!wrote) {
            r.problem("cannot write the busy flag " + mine);
            ::unlink(mine.c_str());
            return false;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::link(mine.c_str(), path.c_str()) == 0) {
                if (::unlink(mine.c_str()) != 0)
                    r.problem("cannot remove " + mine + " (" + std::strerror(errno) + "); the next run removes it");
                path_ = path;
                return true;
            }
            struct stat st;
            if (errno != EEXIST || ::stat(path.c_str(), &st) != 0) {
                r.problem("cannot take the busy flag " + path + " (" + std::strerror(errno) + ")");
                break;
            }
            long age = long(std::time(nullptr) - st.st_mtime);
            if (int pid = own_kind_pid(path); pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
                r.say("Busy flag " + path + " was left by a stopped bsolink run (process " +
                      std::to_string(pid) + "); taking it over");
            } else {
                if (r.set.busy_timeout <= 0 || age <= r.set.busy_timeout) break;
                r.say("Busy flag " + path + " is " + std::to_string(age) +
                      " seconds old: its session is dead; taking it over");
            }
            ::unlink(path.c_str());
        }
        ::unlink(mine.c_str());
        return false;
    }
    ~Busy() {
        if (!path_.empty() && ::unlink(path_.c_str()) != 0 && errno != ENOENT)
            mail::problem(kProgram, "cannot remove the busy flag " + path_ + "; binkd waits for it to grow old");
    }

private:
    std::string path_;
};

// --- Outbound ---------------------------------------------------------------------

enum class Kind { Packet, Request, Attach };

struct Job {
    Kind kind;
    int number;
    std::string carrier;  // the message file
    std::string source;   // the attached file's path as the subject gives it
    Address to;
    bool crash;
};

bool hex8_name(const std::string& name, const char* ext, int& net, int& node) {
    if (name.size() != 12 || name[8] != '.' || !text::equal_blind(name.substr(9), ext)) return false;
    for (int i = 0; i < 8; ++i)
        if (!std::isxdigit(uint8_t(name[i]))) return false;
    net = int(std::strtol(name.substr(0, 4).c_str(), nullptr, 16));
    node = int(std::strtol(name.substr(4, 4).c_str(), nullptr, 16));
    return true;
}

// A point of the destination address, where it is written as a FidoNet
// address naming the same net and node.
int point_of(const std::string& addr, int net, int node) {
    std::size_t slash = addr.find('/');
    std::size_t dot = addr.find('.', slash == std::string::npos ? 0 : slash);
    if (slash == std::string::npos || dot == std::string::npos) return 0;
    std::size_t colon = addr.find(':');
    std::string n = addr.substr(colon == std::string::npos ? 0 : colon + 1, slash - (colon == std::string::npos ? 0 : colon + 1));
    if (std::atoi(n.c_str()) != net || std::atoi(addr.substr(slash + 1).c_str()) != node) return 0;
    return std::atoi(addr.substr(dot + 1).c_str());
}

// Removes a carrier whose file is gone (it was handed over by a run that
// was stopped before it could remove the carrier, or sent otherwise).
void drop_stale(Run& r, int n, const std::string& carrier, const std::string& source) {
    if (dos::delfil(carrier.c_str()) == dos::kOk) {
        dos::syncdir(carrier.c_str());
        r.say("Message " + std::to_string(n) + ".HTM carried " + source +
              ", which is gone (already handed over): removed");
    }
}

// What the store holds for FidoNet systems.
// False (told) when the message folder cannot be listed.
bool store_readable(Run& r) {
    dos::filstruc f;
    std::string pattern = r.cfg.email_path + "*.HTM";
    int16_t st = dos::findfrst(pattern.c_str(), dos::kScanFilesAndFolders, f);
    if (st == dos::kOk || st == dos::kErrNoMoreFiles || st == dos::kErrFileNotFound) return true;
    r.problem("cannot list the message folder " + r.cfg.email_path + " (DOS error " + std::to_string(st) + ")");
    return false;
}

std::vector<Job> collect(Run& r) {
    std::vector<Job> jobs;
    const std::string& dir = r.cfg.email_path;
    if (!store_readable(r)) return jobs;
    std::vector<store::Listed> listed;
    {
        dos::filstruc f;
        std::string pattern = dir + "*.HTM";
        int16_t st = dos::findfrst(pattern.c_str(), dos::kScanFilesAndFolders, f);
        for (; st == dos::kOk; st = dos::findnext(f)) {
            std::string name = dos::findname(f);
            if (int k = store::name_number(name); k > 0 && !(f.attribute() & dos::kAttrDirectory))
                listed.push_back({k, name, false});
        }
        if (st != dos::kErrNoMoreFiles && st != dos::kErrFileNotFound) {
            r.problem("cannot list the message folder " + dir + " (DOS error " + std::to_string(st) + ")");
            return jobs;
        }
        std::sort(listed.begin(), listed.end(),
                  [](const store::Listed& a, const store::Listed& b) { return a.number < b.number; });
    }
    auto visit = [&](int n, const std::string& path) {
        hdr h;
        if (int16_t st = store::read_header(path, h); st != dos::kOk) {
            r.problem("cannot read message " + path + " (DOS error " + std::to_string(st) + "); left in the store");
            return;
        }
        if (!(h.attr & kAttrFileAttached)) return;
        if (!r.cfg.address.empty() && text::begins_blind(h.dest_addr, r.cfg.address)) return;
        Job j{Kind::Attach, n, path, h.subject, {}, (h.attr & kAttrCrash) != 0};
        std::string name = file_name(h.subject);
        int net = 0, node = 0;
        if ((h.attr & kAttrFileRequest) && hex8_name(name, "REQ", net, node)) {
            j.kind = Kind::Request;
            uint32_t size = 0;
            int16_t st = dos::filesize(h.subject.c_str(), size);
            if (st == dos::kErrFileNotFound || st == dos::kErrNoMoreFiles) {
                if (r.nodes.find_TOVE(net, node).fido_mailer) drop_stale(r, n, path, h.subject);
                return;
            }
            if (st != dos::kOk) {
                r.problem("cannot look at the request file " + h.subject + " (DOS error " + std::to_string(st) +
                          "); left in the store");
                return;
            }
        } else if ((h.attr & kAttrTemporary) && hex8_name(name, "PKT", net, node)) {
            j.kind = Kind::Packet;
            uint8_t b[fido_pkt::size] = {};
            uint32_t got = 0;
            int16_t st = dos::readat(h.subject.c_str(), 0, b, sizeof b, got);
            if (st == dos::kErrFileNotFound) {
                if (r.nodes.find_TOVE(net, node).fido_mailer) drop_stale(r, n, path, h.subject);
                return;
            }
            if (st != dos::kOk) {
                r.problem("cannot read the packet " + h.subject + " (DOS error " + std::to_string(st) +
                          "); left in the store");
                return;
            }
            if (got == fido_pkt::size) {
                fido_pkt p = fido_pkt::decode(b, got);
                net = p.dest_net;
                node = p.dest_node;
                j.to.zone = p.dest_zone;
            }
        } else {
            store::NetNode nn;
            int zone = 0;
            if (!r.nodes.address_of(h.dest_addr, zone, nn)) return;
            net = nn.net;
            node = nn.node;
        }
        store::Destination d = r.nodes.find_TOVE(net, node);
        if (!d.found || !d.fido_mailer) return;  // a TOVE system: its mailer takes it
        if (j.kind == Kind::Attach && !dos::filexist(h.subject.c_str())) {
            r.problem("message " + path + " attaches " + h.subject +
                      ", which does not exist; left in the store");
            return;
        }
        j.to.net = net;
        j.to.node = node;
        if (j.to.zone == 0) j.to.zone = d.zone;
        if (j.to.zone == 0) j.to.zone = r.default_zone();
        j.to.point = point_of(h.dest_addr, net, node);
        jobs.push_back(std::move(j));
    };
    for (const store::Listed& e : listed) visit(e.number, dir + e.name);
    return jobs;
}

// Where a node's files lie: its zone's folder (and point folder) and stem.
struct NodePlace {
    std::string folder, stem;
    bool operator<(const NodePlace& o) const {
        return folder != o.folder ? folder < o.folder : stem < o.stem;
    }
};

NodePlace place_of(const Run& r, const Address& a) {
    NodePlace p;
    p.folder = zone_folder(r.set.outbound, a.zone, r.default_zone());
    p.stem = node_stem(a.net, a.node);
    if (a.point != 0) {
        p.folder += "/" + p.stem + ".pnt";
        p.stem = node_stem(0, a.point);
    }
    return p;
}

// The seed of a packet's name in the outbound: its carrier's number, its
// name and its bytes, the same in a rerun after a stop.
uint32_t name_seed(const Job& j, const std::string& host, int16_t& st) {
    std::string bytes;
    st = dos::readall(host.c_str(), bytes);
    uint32_t h = 2166136261u;
    auto mix = [&](uint8_t v) {
        h ^= v;
        h *= 16777619u;
    };
    for (int i = 0; i < 4; ++i) mix(uint8_t(j.number >> (8 * i)));
    for (char c : file_name(j.source)) mix(uint8_t(c));
    for (char c : bytes) mix(uint8_t(c));
    return h;
}

// Moves a file into place, never replacing one: a rename, or across file
// systems a durable copy and the removal of the original.
int16_t move_file(const std::string& from, const std::string& to) {
    int16_t st = dos::renamfil(from.c_str(), to.c_str());
    if (st == dos::kOk || st == dos::kErrAccessDenied || st == dos::kErrFileNotFound) return st;
    std::string data;
    st = dos::readall(from.c_str(), data);
    if (st == dos::kOk) st = dos::writenew(to.c_str(), data.data(), uint32_t(data.size()));
    if (st == dos::kOk) st = dos::delfil(from.c_str());
    return st;
}

std::string flavour_name(bool crash) { return crash ? "crash" : "normal"; }

// Hands the jobs of one node to binkd, under its busy flag.
struct Move {
    Job* job;
    std::string from, to;
};

// What one node's turn has written and still has to do.
struct NodeWork {
    NodePlace place;
    std::unique_ptr<Busy> busy;
    std::vector<Move> moves;
    std::vector<Job*> done;
    std::string flow[2], req_path;
};

// Writes the lines of a node's jobs into its flow and request files under
// its busy flag (not yet forced to the disk). False when nothing of the
// node is to be done now.
bool write_lines(Run& r, const NodePlace& place, std::vector<Job*>& jobs, NodeWork& w) {
    w.place = place;
    if (!make_folder(place.folder)) {
        r.problem("cannot make the outbound folder " + place.folder + "; " +
                  std::to_string(jobs.size()) + " message(s) left in the store");
        return false;
    }
    std::string base = absolute(place.folder) + "/" + place.stem;
    w.busy = std::make_unique<Busy>();
    if (!w.busy->take(r, base + ".bsy")) {
        r.say("Node " + jobs[0]->to.text() + " is busy (" + base +
              ".bsy): its mail is left for the next run");
        return false;
    }
    std::string* flow = w.flow;
    flow[0] = base + ".flo";
    flow[1] = base + ".clo";
    std::string old[2];
    std::set<std::string> listed[2];
    for (int f = 0; f < 2; ++f) {
        int16_t st = dos::readall(flow[f].c_str(), old[f]);
        if (st != dos::kOk && st != dos::kErrFileNotFound) {
            r.problem("cannot read the flow file " + flow[f] + " (DOS error " + std::to_string(st) +
                      "); the mail for " + jobs[0]->to.text() + " is left in the store");
            return false;
        }
        for (auto& l : lines_of(old[f])) listed[f].insert(l);
    }
    std::string add[2];
    w.req_path = base + ".req";
    std::string& req_path = w.req_path;
    std::string req_old, req_add;
    if (int16_t st = dos::readall(req_path.c_str(), req_old); st != dos::kOk && st != dos::kErrFileNotFound) {
        r.problem("cannot read the request file " + req_path + " (DOS error " + std::to_string(st) +
                  "); the mail for " + jobs[0]->to.text() + " is left in the store");
        return false;
    }
    std::vector<Move>& moves = w.moves;
    std::vector<Job*>& done = w.done;
    std::set<std::string> chosen;
    for (Job* j : jobs) {
        int f = j->crash ? 1 : 0;
        std::string host = dos::host::translate(j->source);
        if (j->kind == Kind::Packet) {
            // A name of its own, the same again for the same packet in a
            // rerun, so that a line written before a stop is used again.
            int16_t rst = dos::kOk;
            uint32_t seed = name_seed(*j, host, rst);
            if (rst != dos::kOk) {
                r.problem("cannot read the packet " + j->source + " (DOS error " + std::to_string(rst) +
                          "); left in the store");
                continue;
            }
            std::string target;
            for (uint32_t k = 0;; ++k) {
                char nm[16];
                std::snprintf(nm, sizeof nm, "%08x.pkt", unsigned(seed + k));
                target = absolute(place.folder) + "/" + nm;
                if (!chosen.count(target) && !std::filesystem::exists(target)) break;
            }
            chosen.insert(target);
            std::string line = "^" + target;
            if (!listed[f].count(line)) {
                add[f] += line + "\n";
                listed[f].insert(line);
            }
            moves.push_back({j, j->source, target});
        } else if (j->kind == Kind::Request) {
            std::string wanted;
            if (dos::readall(j->source.c_str(), wanted) != dos::kOk) {
                r.problem("cannot read the request file " + j->source + "; left in the store");
                continue;
            }
            std::string block;
            for (auto& l : lines_of(wanted))
                if (!l.empty()) block += l + "\r\n";
            // A block that already ends the node's request file was added by
            // a run stopped before it could remove its source.
            std::string all = req_old + req_add;
            bool there = !block.empty() && all.size() >= block.size() &&
                         all.compare(all.size() - block.size(), block.size(), block) == 0;
            if (!there) {
                req_add += block;
            }
            done.push_back(j);
        } else {
            std::string line = absolute(host);
            if (!listed[f].count(line)) {
                add[f] += line + "\n";
                listed[f].insert(line);
            }
            done.push_back(j);
        }
    }
    // The lines first; the caller forces them to the disk before the files
    // they name are moved and the carriers removed.
    for (int f = 0; f < 2; ++f) {
        if (add[f].empty()) continue;
        int16_t st = append_durably(flow[f], old[f], add[f], false);
        if (st != dos::kOk) {
            r.problem("cannot add to the flow file " + flow[f] + " (DOS error " + std::to_string(st) +
                      "); the mail for " + jobs[0]->to.text() + " is left in the store");
            return false;
        }
    }
    if (!req_add.empty()) {
        int16_t st = append_durably(req_path, req_old, req_add, false);
        if (st != dos::kOk) {
            r.problem("cannot add to the request file " + req_path + " (DOS error " +
                      std::to_string(st) + "); the requests for " + jobs[0]->to.text() +
                      " are left in the store");
            std::erase_if(done, [](Job* j) { return j->kind == Kind::Request; });
        }
    }
    return true;
}

// Moves a node's packets into place (the folder is forced by the caller).
void move_packets(Run& r, NodeWork& w) {
    for (const Move& m : w.moves) {
        int16_t st = move_file(m.from, m.to);
        if (st != dos::kOk) {
            r.problem("cannot move " + m.from + " to " + m.to + " (DOS error " + std::to_string(st) +
                      "); left in the store with its carrier");
            continue;
        }
        w.done.push_back(m.job);
        r.say("Packet " + file_name(m.from) + " for " + m.job->to.text() + " -> " + m.to + " (" +
              flavour_name(m.job->crash) + ")");
    }
}

// Removes what a node's turn handed over: request files and carriers.
void remove_carriers(Run& r, NodeWork& w) {
    for (Job* j : w.done) {
        if (j->kind == Kind::Request) {
            if (int16_t st = dos::delfil(j->source.c_str()); st != dos::kOk && st != dos::kErrFileNotFound) {
                r.problem("the request file " + j->source + " was handed over but cannot be removed (DOS error " +
                          std::to_string(st) + "); its carrier stays, to be removed by the next run");
                continue;
            }
            r.say("Request " + file_name(j->source) + " for " + j->to.text() + " -> " + w.req_path);
        } else if (j->kind == Kind::Attach) {
            r.say("File " + j->source + " for " + j->to.text() + " -> " + w.flow[j->crash ? 1 : 0]);
        }
        int16_t st = dos::delfil(j->carrier.c_str());
        if (st != dos::kOk && st != dos::kErrFileNotFound)
            r.problem("message " + j->carrier + " was handed over but cannot be removed (DOS error " +
                      std::to_string(st) + "); remove it by hand");
    }
}

void outbound(Run& r) {
    // Busy flags of stopped runs, also of nodes with nothing to send now.
    std::error_code ec;
    std::filesystem::path base(r.set.outbound);
    for (auto& e : std::filesystem::directory_iterator(base.parent_path(), ec)) {
        std::string n = e.path().filename().string(), b = base.filename().string();
        if (!e.is_directory(ec) || n.compare(0, b.size(), b) != 0) continue;
        sweep_flags(r, e.path().string() + "/");
        for (auto& f : std::filesystem::directory_iterator(e.path(), ec)) {
            std::string fn = f.path().filename().string();
            if (fn.size() == 12 && fn.substr(8) == ".bsy")
                if (int pid = own_kind_pid(f.path().string()); pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
                    ::unlink(f.path().c_str());
                    r.say("Removed " + f.path().string() + ", left by a run that was stopped");
                }
        }
    }
    std::vector<Job> jobs = collect(r);
    std::map<NodePlace, std::vector<Job*>> by_node;
    for (Job& j : jobs) by_node[place_of(r, j.to)].push_back(&j);
    // Every node's lines, then all of them forced to the disk at once, then
    // the packets moved and their folders forced, then the carriers go.
    std::vector<NodeWork> work;
    std::set<std::string> folders;
    for (auto& [place, list] : by_node) {
        NodeWork w;
        if (write_lines(r, place, list, w)) {
            folders.insert(place.folder);
            work.push_back(std::move(w));
        }
    }
    if (work.empty()) return;
    for (const std::string& f : folders)
        if (int16_t st = dos::syncfs(f.c_str()); st != dos::kOk) {
            r.problem("cannot force the flow files in " + f + " to the disk (DOS error " +
                      std::to_string(st) + "); the mail is left in the store");
            return;
        }
    for (NodeWork& w : work) move_packets(r, w);
    for (const std::string& f : folders) dos::syncdir(f.c_str());
    for (NodeWork& w : work) remove_carriers(r, w);
    dos::syncdir(r.cfg.email_path.empty() ? "." : r.cfg.email_path.c_str());
}

// --- Inbound ------------------------------------------------------------------------

struct Own {
    std::vector<Address> addresses;
    bool is_own(const Address& a, int default_zone) const {
        if (a.point != 0) return false;
        for (const Address& o : addresses) {
            int oz = o.zone ? o.zone : default_zone, az = a.zone ? a.zone : default_zone;
            if (o.net == a.net && o.node == a.node && oz == az) return true;
        }
        return false;
    }
};

Own own_addresses(const Run& r) {
    Own o;
    o.addresses.push_back({r.own.zone, uint16_t(r.own.net), uint16_t(r.own.node), 0});
    for (std::size_t i = 0; i < r.cfg.aka_net.size(); ++i)
        if (r.cfg.aka_net[i] != 0 || r.cfg.aka_node[i] != 0)
            o.addresses.push_back({r.cfg.aka_zone[i], uint16_t(r.cfg.aka_net[i]),
                                   uint16_t(r.cfg.aka_node[i]), 0});
    return o;
}

// Renames an inbound file to a name that says why it stays; never replaces.
void set_aside(Run& r, const std::string& path, const std::string& suffix, const std::string& why) {
    std::string to = path + suffix;
    for (int k = 1; std::filesystem::exists(to); ++k) to = path + suffix + "." + std::to_string(k);
    int16_t st = dos::renamfil(path.c_str(), to.c_str());
    if (st == dos::kOk) dos::syncdir(path.c_str());
    r.problem(path + ": " + why + "; set aside as " +
              (st == dos::kOk ? file_name(to) : "it is (cannot rename it: DOS error " + std::to_string(st) + ")"));
}

// The TOVE message of a packed message.
std::string tove_image(Run& r, const InPacket& p, const InMessage& m) {
    hdr h;
    h.to_name = m.to.substr(0, hdr::name_width - 1);
    h.from_name = m.from.substr(0, hdr::name_width - 1);
    h.subject = m.subject.substr(0, hdr::subject_width - 1);
    h.date = m.date.substr(0, hdr::date_width - 1);
    h.quality = uint8_t(r.cfg.msg_quality);
    h.dest_addr = r.cfg.address.substr(0, hdr::addr_width - 1);
    store::Destination d = r.nodes.find_TOVE(m.orig.net, m.orig.node);
    if (d.found) {
        h.orig_addr = d.address.substr(0, hdr::addr_width - 1);
    } else {
        Address a = m.orig;
        if (a.zone == 0) a.zone = p.orig.zone ? p.orig.zone : r.default_zone();
        h.orig_addr = a.text().substr(0, hdr::addr_width - 1);
    }
    h.attr = m.attr & kAttrCrash;  // FidoNet's crash bit is the store's
    auto b = h.bytes();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size()) + store_text(m.text);
}

// The progress record of a packet being taken in: its size and the first
// number used, then one line "index number" per message written.
struct Progress {
    std::string path;
    bool found = false;
    std::size_t size = 0;
    int from = 0;
    std::map<std::size_t, int> done;
};

Progress read_progress(const std::string& path) {
    Progress g;
    g.path = path;
    std::string text;
    if (dos::readall(path.c_str(), text) != dos::kOk) return g;
    auto lines = lines_of(text);
    unsigned long long size = 0;
    int from = 0;
    if (lines.empty() || std::sscanf(lines[0].c_str(), "bsolink progress: %llu bytes, from %d", &size, &from) != 2)
        return g;
    g.found = true;
    g.size = std::size_t(size);
    g.from = from;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        unsigned long idx = 0;
        int n = 0;
        if (std::sscanf(lines[i].c_str(), "%lu %d", &idx, &n) == 2) g.done[idx] = n;
    }
    return g;
}

void take_packet(Run& r, const Own& own, const std::string& path, int& next) {
    std::string name = file_name(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    if (std::size_t(st.st_size) > kMaxPacket) {
        set_aside(r, path, ".big",
                  "it holds " + std::to_string(st.st_size) + " bytes, more than the " +
                      std::to_string(kMaxPacket >> 20) + " MiB a packet is taken in with");
        return;
    }
    std::string data;
    if (int16_t s = dos::readall(path.c_str(), data); s != dos::kOk) {
        r.problem("cannot read " + path + " (DOS error " + std::to_string(s) + "); left in the inbound");
        return;
    }
    InPacket p = read_packet(data);
    if (p.kind == InPacket::Bundle) return set_aside(r, path, ".bundle", p.why + ", which is not unpacked here");
    if (p.kind == InPacket::Damaged) return set_aside(r, path, ".bad", "damaged packet: " + p.why + "; nothing taken from it");

    std::vector<std::size_t> mine;
    std::size_t foreign = 0;
    for (std::size_t i = 0; i < p.messages.size(); ++i) {
        const InMessage& m = p.messages[i];
        Address d = m.dest;
        if (d.zone == 0) d.zone = p.dest.zone;
        if (own.is_own(d, r.default_zone()))
            mine.push_back(i);
        else
            ++foreign;
    }

    const std::string& dir = r.cfg.email_path;
    Progress g = read_progress(path + ".bsolink");
    if (g.found && g.size != data.size()) {
        r.problem(g.path + " belongs to another packet of that name; it is set aside");
        set_aside(r, g.path, ".old", "a progress record of another packet");
        std::string keep = g.path;
        g = Progress();
        g.path = keep;
    }
    // Messages of a stopped run written after its last progress line: the
    // files above its first number that hold exactly what would be written.
    std::unordered_multimap<std::string, int> written;
    if (g.found) {
        std::set<int> recorded;
        for (auto& [i, n] : g.done) recorded.insert(n);
        for (const store::Listed& e : store::list(dir))
            if (e.number >= g.from && !recorded.count(e.number) && !e.directory) {
                std::string body;
                if (dos::readall((dir + e.name).c_str(), body) == dos::kOk) written.emplace(body, e.number);
            }
    } else if (!mine.empty()) {
        char first[96];
        std::snprintf(first, sizeof first, "bsolink progress: %zu bytes, from %d\n", data.size(), next);
        if (int16_t s = dos::writenew(g.path.c_str(), first, uint32_t(std::strlen(first))); s != dos::kOk) {
            r.problem("cannot write the progress record " + g.path + " (DOS error " + std::to_string(s) +
                      "); " + name + " is left in the inbound");
            return;
        }
        g.found = true;
        g.from = next;
    }
    int16_t pfd = -1;
    if (g.found && dos::openfil(g.path.c_str(), dos::kReadWrite, pfd) == dos::kOk) {
        int32_t end;
        dos::seekfil(pfd, 2, 0, end);
    }
    auto record = [&](std::size_t i, int n) {
        std::string line = std::to_string(i) + " " + std::to_string(n) + "\n";
        if (pfd >= 0) dos::writeall(pfd, uint32_t(line.size()), line.data());
    };
    std::string folder = dir.empty() ? "." : dir;
    auto force = [&]() {
        int16_t a = dos::syncdir(folder.c_str());
        int16_t b = pfd >= 0 ? dos::syncfil(pfd) : dos::kOk;
        return a == dos::kOk ? b : a;
    };
    bool failed = false;
    int count = 0;
    // The messages go to the disk a batch at a time: written whole under
    // temporary names, forced together, renamed into place; their progress
    // lines follow, and are forced with the folder.
    dos::NewFileBatch batch;
    std::vector<std::pair<std::size_t, int>> held;  // message index, number
    auto commit = [&]() {
        if (held.empty()) return;
        batch.commit([&](std::size_t j) -> std::string {
            // Another program took the number meanwhile.
            if (next > store::kMaxNumber) return {};
            held[j].second = next++;
            return store::message_path(dir, held[j].second);
        });
        for (std::size_t j = 0; j < held.size(); ++j) {
            if (batch.status(j) == dos::kOk) {
                record(held[j].first, held[j].second);
                ++count;
            } else if (!failed) {
                r.problem("cannot write a message into " + folder + " (" + store::status_text(batch.status(j)) +
                          "); " + name + " is left in the inbound, to be taken up again");
                failed = true;
            }
        }
        held.clear();
        if (int16_t s = force(); s != dos::kOk && !failed) {
            r.problem("cannot force the messages of " + name + " to the disk (" + store::status_text(s) +
                      "); it is left in the inbound");
            failed = true;
        }
    };
    for (std::size_t i : mine) {
        if (g.done.count(i)) continue;
        std::string image = tove_image(r, p, p.messages[i]);
        if (auto it = written.find(image); it != written.end()) {
            record(i, it->second);
            written.erase(it);
            continue;
        }
        int16_t s = dos::kOk;
        int n = next;
        for (; n <= store::kMaxNumber; ++n) {
            std::string mp = store::message_path(dir, n);
            s = batch.add(mp.c_str(), image.data(), image.size());
            if (s != dos::kErrFileExists) break;
        }
        if (n > store::kMaxNumber) s = store::kErrNoNumber;
        if (s != dos::kOk) {
            r.problem("cannot write a message into " + folder + " (" + store::status_text(s) + "); " + name +
                      " is left in the inbound, to be taken up again");
            failed = true;
            break;
        }
        next = n + 1;
        held.emplace_back(i, n);
        if (held.size() == std::size_t(kBatch)) commit();
        if (failed) break;
    }
    commit();
    int16_t fs = force();
    if (pfd >= 0) dos::closefil(pfd);
    if (failed || fs != dos::kOk) {
        if (!failed)
            r.problem("cannot force the messages of " + name + " to the disk; it is left in the inbound");
        return;
    }
    r.say("Packet " + name + " (type " + p.variant + ") from " + p.orig.text() + ": " +
          std::to_string(count) + " message(s) to the store");
    // Every message is durable: the packet may go, then its record.
    if (foreign > 0) {
        set_aside(r, path, ".foreign",
                  std::to_string(foreign) + " of its " + std::to_string(p.messages.size()) +
                      " messages are for other systems (no routing here)");
    } else if (int16_t s = dos::delfil(path.c_str()); s != dos::kOk) {
        r.problem("cannot remove " + path + " (DOS error " + std::to_string(s) +
                  "); its messages are in the store: remove it by hand");
        return;
    } else {
        dos::syncdir(path.c_str());
    }
    if (g.found)
        if (int16_t s = dos::delfil(g.path.c_str()); s != dos::kOk)
            r.problem("cannot remove the progress record " + g.path + " (DOS error " + std::to_string(s) +
                      "); the next run removes it");
}

bool bundle_name(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 4) return false;
    std::string ext = text::lowered(name.substr(dot + 1, 2));
    static const char* days[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
    for (const char* d : days)
        if (ext == d && std::isalnum(uint8_t(name.back()))) return true;
    return false;
}

void inbound(Run& r) {
    if (!is_dir(r.set.inbound)) {
        r.problem("the inbound folder " + r.set.inbound + " does not exist; nothing taken in");
        return;
    }
    auto progress_kind = [](const std::string& target) {
        return target.size() > 8 && target.compare(target.size() - 8, 8, ".bsolink") == 0;
    };
    for (const std::string& t : dos::sweeptemps(r.set.inbound.c_str(), progress_kind))
        r.say("Removed " + t + ", left by a run that was stopped");
    Own own = own_addresses(r);
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(r.set.inbound, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code fc;
        if (it->is_regular_file(fc)) names.push_back(it->path().filename().string());
    }
    if (ec) {
        r.problem("cannot read the inbound folder " + r.set.inbound + " (" + ec.message() + "); nothing taken in");
        return;
    }
    std::sort(names.begin(), names.end());
    if (!store_readable(r)) return;
    int next = store::find(r.cfg.email_path);
    std::set<std::string> present(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string path = r.set.inbound + "/" + n;
        std::string low = text::lowered(n);
        if (low.size() > 4 && low.compare(low.size() - 4, 4, ".pkt") == 0)
            take_packet(r, own, path, next);
        else if (bundle_name(n))
            set_aside(r, path, ".bundle", "an archived bundle, which is not unpacked here");
        else if (low.size() > 12 && low.compare(low.size() - 12, 12, ".pkt.bsolink") == 0 &&
                 !present.count(n.substr(0, n.size() - 8)))
            dos::delfil(path.c_str());  // the record of a packet taken in whole
    }
}

bool number_arg(const char* s, long& v) {
    if (!s || !*s) return false;
    char* end = nullptr;
    v = std::strtol(s, &end, 10);
    return *end == '\0' && v >= 0;
}

}  // namespace

int run(int argc, const char* const* argv) {
    Run r;
    Settings cli;
    bool out_only = false, in_only = false;
    long zone = -1, timeout = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--system" && (v = value()))
            cli.system = v;
        else if (a == "--outbound" && (v = value()))
            cli.outbound = v;
        else if (a == "--inbound" && (v = value()))
            cli.inbound = v;
        else if (a == "--zone" && number_arg(value(), zone) && zone >= 1 && zone <= 4095)
            ;
        else if (a == "--busy-timeout" && number_arg(value(), timeout))
            ;
        else if (a == "out")
            out_only = true;
        else if (a == "in")
            in_only = true;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (::chdir(cli.system.c_str()) != 0) {
        mail::problem(kProgram, "cannot reach the system folder " + cli.system);
        return 2;
    }
    std::string why;
    if (!read_control("bsolink.ctl", r.set, why)) {
        mail::problem(kProgram, why);
        return 2;
    }
    if (!cli.outbound.empty()) r.set.outbound = cli.outbound;
    if (!cli.inbound.empty()) r.set.inbound = cli.inbound;
    if (zone > 0) r.set.zone = int(zone);
    if (timeout >= 0) r.set.busy_timeout = timeout;
    if (out_only || in_only) {
        r.set.outgoing = out_only;
        r.set.incoming = in_only;
    }
    if (!mail::read_config(kProgram, config::reader_prefix, mail::kNeedsQuality, r.cfg)) return 2;
    uint8_t origin[header_record::reader_prefix] = {};
    uint32_t got = 0;
    if (dos::readat("header", 0, origin, sizeof origin, got) != dos::kOk || got < 96) {
        mail::problem(kProgram, "cannot read this system's FidoNet address from the file header; nothing done");
        return 2;
    }
    r.own = header_record::decode(origin, got);
    if (r.set.zone == 0) r.set.zone = r.own.zone;
    if (r.set.zone == 0) {
        mail::problem(kProgram, "no default zone: give Zone in bsolink.ctl or --zone");
        return 2;
    }
    if (r.set.outgoing && r.set.outbound.empty()) {
        mail::problem(kProgram, "no outbound folder: give Outbound in bsolink.ctl or --outbound");
        return 2;
    }
    if (r.set.incoming && r.set.inbound.empty()) {
        mail::problem(kProgram, "no inbound folder: give Inbound in bsolink.ctl or --inbound");
        return 2;
    }
    while (r.set.outbound.size() > 1 && r.set.outbound.back() == '/') r.set.outbound.pop_back();
    r.set.outbound = absolute(r.set.outbound);
    if (!r.set.inbound.empty()) r.set.inbound = absolute(r.set.inbound);
    // Temporaries of a killed run of this or another program in the store.
    auto message_kind = [](const std::string& target) { return store::name_number(target) > 0; };
    for (const std::string& t :
         dos::sweeptemps(r.cfg.email_path.empty() ? "." : r.cfg.email_path.c_str(), message_kind))
        r.say("Removed " + t + ", left by a run that was stopped");
    // Without its nodelists a run would take FidoNet systems for unknown ones.
    if (!r.nodes.readable()) {
        r.problem(r.nodes.trouble() + "; nothing done");
        return 1;
    }
    if (r.set.outgoing) outbound(r);
    if (r.set.incoming) inbound(r);
    std::fflush(stdout);
    return r.problems ? 1 : 0;
}

}  // namespace tarn::bso
