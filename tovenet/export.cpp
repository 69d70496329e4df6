// The export pass: host messages waiting for the network become TOVE
// messages, packed into FidoNet packets for non-TOVE systems.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dosserv/dosserv.h"
#include "gateway.h"
#include "mailstore/packet.h"
#include "mailstore/store.h"
#include "screen/video.h"

namespace tarn::gate {

namespace {

// Written: the message is in the store (or a packet) now; Queued: it waits
// in the pass's batch of new messages, to be forced and named with it.
enum class Toss { Written, Queued, Failed };

// New messages of the pass not yet on the disk: written whole under
// temporary names, forced and renamed into place together, and only then
// entered in the journal and marked. A batch holds at most this many files
// or bytes, so that memory and the work a crash takes back stay small.
constexpr std::size_t kBatchFiles = 4096;
constexpr std::size_t kBatchBytes = std::size_t(16) << 20;

// One file of the batch: a host message's TOVE message, a new packet (its
// carrier follows it in the batch) or a carrier.
struct Queued {
    enum What { Message, Packet, Carrier } what = Message;
    long record = 0;
    msghdr m;
    std::string path;
    std::string unpacked;  // why it was not packed, told once it is there
    store::PackResult packing;  // of a packet or carrier
};

struct Outgoing {
    dos::NewFileBatch files;
    std::vector<Queued> queued;  // one per file of the batch
    std::set<std::string> packets;  // the new packets the batch holds
    std::function<void()> flush;
};

// What a toss wrote, so that it can be taken back when its host message
// cannot be marked (a rerun would write it again).
struct Written {
    std::string message;  // a message file created (the message or a carrier)
    bool packed = false;
    store::PackResult packet;
    long packet_end = 0;
    void take_back(Gateway& g) {
        if (packed) store::take_back(packet);
        if (!message.empty() && dos::delfil(message.c_str()) != dos::kOk)
            g.problem("cannot take back " + message + "; it may go twice");
    }
};

// The export's journal: one line "<host record> <text offset> M <message
// file>" or "... P <packet> <its length after>" per host message written to
// the store but not yet marked. The marks are written together at the end of
// the pass, once the folder is on the disk; a run cut short before leaves
// the journal, and the next run marks those whose output is there instead
// of exporting them again.
struct Entry {
    long record = 0;
    int32_t offset = 0;
    char kind = 'M';
    std::string name;
    long end = 0;
};

std::string entry_line(const Entry& e) {
    return std::to_string(e.record) + " " + std::to_string(e.offset) + " " + e.kind + " " + e.name + " " +
           std::to_string(e.end) + "\r\n";
}

std::vector<Entry> read_entries(const std::string& path, int16_t& st) {
    std::vector<Entry> out;
    std::string text;
    st = dos::readall(path.c_str(), text);
    std::size_t pos = 0;
    while (st == dos::kOk && pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;  // a line cut short says nothing
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        char name[256];
        Entry e;
        long offset = 0;
        if (std::sscanf(line.c_str(), "%ld %ld %c %255s %ld", &e.record, &offset, &e.kind, name, &e.end) != 5)
            continue;
        e.offset = int32_t(offset);
        e.name = name;
        if (e.record > 0) out.push_back(e);
    }
    return out;
}

// Whether what an entry says was written is there: its message file, or its
// packet at least as long as the entry left it (or gone with the mailer,
// which sent it: then the mail went).
bool output_there(const Entry& e) {
    if (e.kind == 'M') return dos::filexist(e.name.c_str()) != 0;
    uint32_t size = 0;
    int16_t st = dos::filesize(e.name.c_str(), size);
    if (st != dos::kOk) return false;
    return long(size) >= e.end;
}

// Rewrites host record k of the area header file. Status 0 when the whole
// record was written. at is where the file's pointer is when known (-1
// otherwise), kept up to date: marks of records one after the other need
// no seek between them.
int16_t rewrite_record(int16_t fd, long k, const msghdr& m, int32_t& at) {
    int32_t pos = int32_t(msghdr::size * std::size_t(k));
    if (at != pos) {
        at = -1;
        int32_t now;
        if (int16_t st = dos::seekfil(fd, dos::kFromStart, pos, now); st != dos::kOk) return st;
    }
    auto image = m.bytes();
    int16_t st = dos::writeall(fd, uint32_t(image.size()), image.data());
    at = st == dos::kOk ? int32_t(pos + image.size()) : -1;
    return st;
}

std::string host_message(long k) { return "host message " + std::to_string(k); }

// Packs a message for a FidoNet destination before anything of it is in the
// store: a new packet gets its carrier as message n, an existing packet
// takes the mail alone. Unpacked (with the reason in why) when the packet
// cannot take it; the caller then stores the whole message.
enum class Packing { Packed, Queued, Unpacked, Failed };

Packing pack(Gateway& g, const msghdr& m, long k, int n, const hdr& h, const std::string& body,
             std::string& why, Written& w, Outgoing& out) {
    if (!g.packing_ready) {
        g.packing.header_path = g.system_file("header");
        g.packing.sync_folder = false;  // forced once before the marks
        if (int16_t st = store::read_origin(g.packing); st != dos::kOk) {
            // Packets from 0/0 would never be answered: the mail waits.
            g.problem(host_message(k) + ": cannot read " + g.packing.header_path + " (DOS error " +
                      std::to_string(st) + "); not exported");
            return Packing::Failed;
        }
        g.packing_ready = true;
    }
    // A new packet of the batch is in place before a message goes after it.
    if (out.packets.count(g.msgdir() + store::packet_name(m.dest_net, m.dest_node))) out.flush();
    g.packing.batch = &out.files;
    store::PackResult r = store::pack_message(g.packing, g.msgdir(), h, m.dest_net, m.dest_node,
                                              store::stored_text(body));
    if (!r.set_aside.empty())
        g.problem("packet " + r.packet_path + " was torn (a run was cut short); kept as " +
                  r.set_aside + ", its whole messages go on in a fresh packet");
    switch (r.kind) {
        case store::PackResult::NewPacket: {
            // The carrier goes into the batch after its packet, when the
            // packet is new; both take their names at its commit.
            Queued q{r.created ? Queued::Packet : Queued::Carrier, k, m, r.packet_path, "", r};
            int number = n;
            std::string path;
            int16_t st = store::add_message(out.files, g.msgdir(), n, store::carrier(h, r), number, path);
            if (st == dos::kOk) {
                g.added(number);
                if (r.created) {
                    out.queued.push_back(q);
                    out.packets.insert(r.packet_path);
                    q.what = Queued::Carrier;
                }
                q.path = path;
                out.queued.push_back(q);
                w.message = path;
                return Packing::Queued;
            }
            g.problem(host_message(k) + ": cannot create a message in " + store::folder_text(g.msgdir()) +
                      " (DOS error " + std::to_string(st) + "); not exported");
            // Without its carrier the packet would never be sent.
            if (r.created) {
                out.files.drop_last();
                store::forget(r);
            } else {
                store::take_back(r);
            }
            return Packing::Failed;
        }
        case store::PackResult::Appended:
            w.packed = true, w.packet = r;
            // The packet was forced; its length after the message says the
            // message is in it.
            w.packet_end = long(r.old_end) + long(r.packed_size);
            return Packing::Packed;
        case store::PackResult::PathTooLong:
            why = "the packet path " + r.packet_path + " does not fit the " +
                  std::to_string(hdr::subject_width - 1) + " characters of a subject";
            return Packing::Unpacked;
        case store::PackResult::Failed:
            why = "cannot write packet " + r.packet_path + " (DOS error " +
                  std::to_string(r.status) + ")";
            return Packing::Unpacked;
    }
    return Packing::Unpacked;
}

// Host record k (m) becomes a TOVE message, packed when its destination
// takes packets.
Toss tossit(Gateway& g, const msghdr& m, long k, Written& w, Outgoing& out) {
    std::string via = via_line(dos::read_clock());

    // The text, as much as the low 16 bits of its length say.
    std::string text;
    std::size_t want = uint16_t(m.text_length);
    if (want > 0 && g.read_host_text(m.text_offset, want, text) != dos::kOk) {
        g.problem(host_message(k) + ": cannot read " + g.area_text_file() + "; not exported");
        return Toss::Failed;
    }

    hdr h = export_header(m, g.cfg);
    int n = g.next_number();
    Destination dest = g.find_TOVE(m.dest_net, m.dest_node);
    if (!dest.found) {
        // Left waiting: it goes out once the sysop adds the system.
        g.problem(host_message(k) + " to " + std::to_string(m.dest_net) + "/" +
                  std::to_string(m.dest_node) + " (" + m.to + "): that system is in neither " +
                  g.system_file("nodelist.dat") + " nor the FidoNet nodelist; left waiting");
        return Toss::Failed;
    }
    h.dest_addr = dest.address;
    curlocat(6, 54);
    colrprtf(0, 15, 4, "%s", h.dest_addr.c_str());

    if (n > kLastMessageNumber) {
        g.problem(host_message(k) + ": the message store in " + store::folder_text(g.msgdir()) +
                  " has no number left (its highest is " + std::to_string(n - 1) +
                  "); not exported");
        return Toss::Failed;
    }
    std::string body = export_text(text, via);
    std::string unpacked;
    if (dest.fido_mailer) {
        Packing p = pack(g, m, k, n, h, body, unpacked, w, out);
        if (p == Packing::Failed) return Toss::Failed;
        if (p == Packing::Queued) {
            ++g.total_tossed;
            return Toss::Queued;
        }
        if (p == Packing::Packed) {
            ++g.total_tossed;
            return Toss::Written;
        }
    }
    int number = n;
    std::string path;
    if (int16_t st = store::add_message(out.files, g.msgdir(), n, h, number, path, body); st != dos::kOk) {
        g.problem(host_message(k) + ": cannot create a message in " + store::folder_text(g.msgdir()) +
                  " (DOS error " + std::to_string(st) + "); not exported");
        return Toss::Failed;
    }
    g.added(number);
    w.message = path;
    out.queued.push_back({Queued::Message, k, m, path, unpacked, {}});
    ++g.total_tossed;
    return Toss::Queued;
}

}  // namespace

void scan_for_outbound(Gateway& g) {
    std::string area = g.area_header_file();
    if (!g.nodelists_readable()) {
        // Every destination would look unknown and its mail be dropped.
        g.problem(g.nodelist_trouble() + "; nothing exported");
        return;
    }
    g.next_number();
    if (g.store_status != dos::kOk && !g.msgdir_missing) {
        g.problem("cannot read the message folder " + store::folder_text(g.msgdir()) + " (DOS error " +
                  std::to_string(g.store_status) + "); nothing exported");
        return;
    }
    int16_t fd;
    if (dos::openfil(area.c_str(), dos::kReadWrite, fd) != dos::kOk) {
        g.problem("cannot open the area header file " + area + "; nothing exported");
        return;
    }
    uint8_t rec[msghdr::size] = {};
    uint32_t got = 0;
    if (int16_t st = dos::readfil(fd, hdrinfo::size, rec, got); st != dos::kOk) {
        // Records read from the wrong place would be marked in the wrong place.
        dos::closefil(fd);
        g.problem("cannot read the area header file " + area + " (DOS error " + std::to_string(st) +
                  "); nothing exported");
        return;
    }
    hdrinfo info = hdrinfo::decode(rec, got);
    int32_t marking_at = -1;  // the header file's pointer while marking, when known
    auto mark = [&](long k, const msghdr& m) {
        int16_t st = rewrite_record(fd, k, m, marking_at);
        if (st != dos::kOk) {
            g.problem(host_message(k) + ": cannot mark it exported (DOS error " + std::to_string(st) +
                      "); the journal keeps the next run from exporting it twice");
            return false;
        }
        g.sys.counter_234 = uint16_t(g.sys.counter_234 - 1);
        info.counter_134 = uint16_t(info.counter_134 - 1);
        return true;
    };

    // What a run cut short wrote but did not mark.
    std::string journal = g.export_journal();
    int16_t jst;
    std::vector<Entry> left = read_entries(journal, jst);
    if (jst != dos::kOk && jst != dos::kErrFileNotFound && jst != dos::kErrPathNotFound) {
        dos::closefil(fd);
        g.problem("cannot read the journal " + journal + " (DOS error " + std::to_string(jst) +
                  "); nothing exported");
        return;
    }
    bool all_marked = true;
    for (const Entry& e : left) {
        uint8_t r[msghdr::size];
        uint32_t n = 0;
        int32_t pos;
        marking_at = -1;
        if (dos::seekfil(fd, dos::kFromStart, int32_t(msghdr::size * std::size_t(e.record)), pos) != dos::kOk ||
            dos::readfil(fd, msghdr::size, r, n) != dos::kOk || n != msghdr::size)
            continue;
        msghdr m = msghdr::decode(r, n);
        if (!(m.attr & kHostWaiting) || (m.attr & kHostExported) || m.text_offset != e.offset) continue;
        if (!output_there(e)) continue;  // exported again below
        m.attr |= kHostExported;
        if (mark(e.record, m))
            g.problem(host_message(e.record) + " was exported by a run cut short (" + e.name + "); marked now");
        else
            all_marked = false;
    }
    if (!left.empty()) {
        if (int16_t st = dos::syncfil(fd); st != dos::kOk) all_marked = false;
        if (!all_marked) {
            dos::closefil(fd);
            g.problem("nothing more exported while the journal " + journal + " is needed");
            return;
        }
    }
    int32_t pos;
    dos::seekfil(fd, dos::kFromStart, int32_t(hdrinfo::size), pos);
    marking_at = -1;
    int16_t jfd = -1;
    // Without its folder nothing can be written: each message tells why.
    int16_t jopen = dos::creatfil(journal.c_str(), 0, jfd);
    if (jopen != dos::kOk) jfd = -1;  // the handle holds the error code then
    if (int16_t st = jopen; st != dos::kOk && !g.msgdir_missing) {
        dos::closefil(fd);
        g.problem("cannot write the journal " + journal + " (DOS error " + std::to_string(st) +
                  "); nothing exported");
        return;
    }
    bool journal_failed = false;
    std::vector<std::pair<long, msghdr>> marks;
    // The lines of a batch's messages collect in held and go out in one
    // write once the batch is through.
    std::string held;
    bool holding = false;
    std::size_t held_from = 0;  // the problems told before the first held line
    auto note = [&](const Entry& e) {
        std::string line = entry_line(e);
        if (holding) {
            if (held.empty()) held_from = g.problems.size();
            held += line;
            return;
        }
        if ((jfd < 0 || dos::writeall(jfd, uint32_t(line.size()), line.data()) != dos::kOk) && !journal_failed) {
            journal_failed = true;
            g.problem("cannot write the journal " + journal + "; a run cut short may export twice");
        }
    };
    // The batch's messages to the disk and into place; those there go into
    // the journal and are marked at the end of the pass.
    Outgoing out;
    bool unforced = false;  // a message placed but perhaps not on the disk
    out.flush = [&]() {
        if (!out.files.pending()) return;
        out.files.commit([&](std::size_t i) -> std::string {
            // Another program took the name meanwhile: a message takes the
            // next number, a packet gives up (its carrier goes with it).
            if (out.queued[i].what == Queued::Packet) return {};
            int n = g.next_number();
            if (n > kLastMessageNumber) return {};
            g.added(n);
            return out.queued[i].path = store::message_path(g.msgdir(), n);
        });
        holding = true;
        for (std::size_t i = 0; i < out.queued.size(); ++i) {
            Queued& q = out.queued[i];
            bool there = !out.files.target(i).empty();
            int16_t why = out.files.status(i);
            if (q.what == Queued::Packet) {
                // A packet and its carrier are there together or not at all.
                Queued& c = out.queued[++i];
                bool carried = !out.files.target(i).empty();
                if (there && carried) {
                    q = c;
                    there = true;
                    why = out.files.status(i);
                } else {
                    if (why == dos::kOk) why = out.files.status(i);
                    if (there) dos::delfil(q.path.c_str());
                    if (carried) dos::delfil(c.path.c_str());
                    store::forget(q.packing);
                    there = false;
                }
            } else if (q.what == Queued::Carrier && !there) {
                store::take_back(q.packing);
            }
            if (!there) {
                --g.total_tossed;
                g.problem(host_message(q.record) + ": cannot create a message in " +
                          store::folder_text(g.msgdir()) + " (DOS error " + std::to_string(why) +
                          "); not exported");
                continue;
            }
            note(Entry{q.record, q.m.text_offset, 'M', q.path, 0});
            if (!q.unpacked.empty()) g.problem("message " + q.path + " left unpacked: " + q.unpacked);
            if (why != dos::kOk) {
                unforced = true;
                continue;
            }
            q.m.attr |= kHostExported;
            marks.emplace_back(q.record, q.m);
        }
        holding = false;
        if (!held.empty()) {
            std::string lines;
            lines.swap(held);
            if ((jfd < 0 || dos::writeall(jfd, uint32_t(lines.size()), lines.data()) != dos::kOk) &&
                !journal_failed) {
                // Told where the first line's failure was told before.
                journal_failed = true;
                g.problems.insert(g.problems.begin() + std::ptrdiff_t(held_from),
                                  "cannot write the journal " + journal + "; a run cut short may export twice");
            }
        }
        if (int16_t f = out.files.forced(); f != dos::kOk) {
            // Neither the batch nor the packets appended to may be taken as
            // on the disk.
            unforced = true;
            g.problem("cannot force " + store::folder_text(g.msgdir()) + " to the disk (DOS error " +
                      std::to_string(f) + "); the messages written are marked by a later run");
        }
        out.queued.clear();
        out.packets.clear();
    };

    // The records are read many at a time; the last one may be short, as
    // a single read at the end of the file would give it.
    std::vector<uint8_t> chunk(msghdr::size * 256);
    uint32_t have = 0, used = 0;
    long k = 1;
    for (;;) {
        if (used == have) {
            used = have = 0;
            if (int16_t st = dos::readfil(fd, uint32_t(chunk.size()), chunk.data(), have); st != dos::kOk) {
                g.problem("cannot read host message " + std::to_string(k) + " of " + area + " (DOS error " +
                          std::to_string(st) + "); it and those after it are not exported");
                break;
            }
        }
        got = std::min<uint32_t>(uint32_t(msghdr::size), have - used);
        if (got == 0) break;
        msghdr m = msghdr::decode(chunk.data() + used, got);
        used += got;
        if ((m.attr & kHostWaiting) && !(m.attr & kHostExported)) {
            // Nothing in a toss reads or writes the header file: the next
            // read goes on where this one ended.
            Written w;
            Toss t = tossit(g, m, k, w, out);
            if (t == Toss::Written) {
                // Marked at the end of the pass, once its TOVE message is on
                // the disk; one whose destination is unknown stays waiting.
                note(Entry{k, m.text_offset, w.message.empty() ? 'P' : 'M',
                           w.message.empty() ? w.packet.packet_path : w.message, w.packet_end});
                m.attr |= kHostExported;
                marks.emplace_back(k, m);
            }
            if (out.files.size() >= kBatchFiles || out.files.bytes() >= kBatchBytes) out.flush();
        }
        ++k;
    }
    out.flush();
    g.packing.batch = nullptr;
    if (jfd >= 0) dos::closefil(jfd);
    // The marks reach the disk after what they stand for: each batch of new
    // messages was forced with its folder, each packet and carrier when it
    // was written; their folder now, once.
    bool marked = true;
    if (unforced) {
        marks.clear();
        marked = false;
    } else if (!marks.empty()) {
        if (int16_t st = dos::syncdir(g.msgdir().empty() ? "." : g.msgdir().c_str()); st != dos::kOk) {
            g.problem("cannot force " + store::folder_text(g.msgdir()) + " to the disk (DOS error " +
                      std::to_string(st) + "); the messages written are marked by a later run");
            marks.clear();
            marked = false;
        }
    }
    marking_at = -1;
    // Marks of records one after the other go out in one write; should it
    // fail, each of them is tried alone, and told alone when it fails.
    for (std::size_t i = 0; i < marks.size();) {
        std::size_t j = i + 1;
        while (j < marks.size() && j - i < 256 && marks[j].first == marks[j - 1].first + 1) ++j;
        if (j - i > 1) {
            std::vector<uint8_t> run;
            run.reserve(msghdr::size * (j - i));
            for (std::size_t r = i; r < j; ++r) {
                auto image = marks[r].second.bytes();
                run.insert(run.end(), image.begin(), image.end());
            }
            int32_t from = int32_t(msghdr::size * std::size_t(marks[i].first)), now;
            bool there = marking_at == from || dos::seekfil(fd, dos::kFromStart, from, now) == dos::kOk;
            marking_at = -1;
            if (there && dos::writeall(fd, uint32_t(run.size()), run.data()) == dos::kOk) {
                marking_at = int32_t(from + run.size());
                for (std::size_t r = i; r < j; ++r) {
                    g.sys.counter_234 = uint16_t(g.sys.counter_234 - 1);
                    info.counter_134 = uint16_t(info.counter_134 - 1);
                }
                i = j;
                continue;
            }
        }
        for (; i < j; ++i) marked = mark(marks[i].first, marks[i].second) && marked;
    }
    if (int16_t st = dos::syncfil(fd); st != dos::kOk) {
        g.problem("cannot force " + area + " to the disk (DOS error " + std::to_string(st) + ")");
        marked = false;
    }
    if (marked && jfd >= 0) {
        int16_t st = dos::delfil(journal.c_str());
        if (st != dos::kOk && st != dos::kErrFileNotFound)
            g.problem("cannot delete the journal " + journal + " (DOS error " + std::to_string(st) + ")");
    }
    if (int16_t st = dos::closefil(fd); st != dos::kOk)
        g.problem("cannot close " + area + " (DOS error " + std::to_string(st) + ")");
    g.close_host_texts();
    g.save_sysinfo();
    g.save_hdrinfo(info);
}

}  // namespace tarn::gate
