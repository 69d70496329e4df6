// The import pass: TOVE messages addressed to this system move into the
// host's net-mail area.

#include <climits>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dosserv/dosserv.h"
#include "gateway.h"
#include "mailstore/store.h"
#include "screen/video.h"
#include "util/text.h"

namespace tarn::gate {

namespace {

struct Appended {
    int16_t status = dos::kOk;
    // The file already ends where a host record's signed 32-bit offset
    // cannot point (nothing was written then).
    bool beyond_offsets = false;
    int32_t at = 0;  // the old length
};

// One of the area's two files, held open for the pass's appends: no later
// append looks for the file again, and its end is one seek away (asked
// again before each batch). After a failure it is closed again and the next
// append starts anew.
struct Held {
    int16_t fd = -1;
    int32_t end = 0;
    void drop() {
        if (fd >= 0) dos::closefil(fd);
        fd = -1;
    }
    ~Held() { drop(); }
};

// Appends bytes at the end of a file; on any failure the file is cut back
// to its old length.
// Opens (or creates) the file for the appends and learns its end. A file
// held already has its end asked again: the board may have added to it
// since, and what it added must not be written over.
int16_t hold(const std::string& path, Held& held) {
    if (held.fd >= 0) {
        int16_t st = dos::seekfil(held.fd, dos::kFromEnd, 0, held.end);
        if (st != dos::kOk) held.drop();
        return st;
    }
    int16_t fd;
    int16_t st = dos::openfil(path.c_str(), dos::kReadWrite, fd);
    if (st == dos::kErrFileNotFound) st = dos::creatfil(path.c_str(), 0, fd);
    if (st != dos::kOk) return st;
    st = dos::seekfil(fd, dos::kFromEnd, 0, held.end);
    if (st != dos::kOk) {
        dos::closefil(fd);
        return st;
    }
    held.fd = fd;
    return dos::kOk;
}

Appended append_whole(const std::string& path, Held& held, const std::string& bytes) {
    Appended a;
    a.status = hold(path, held);
    if (a.status != dos::kOk) return a;
    a.at = held.end;
    // The position is given up to INT32_MAX; a file that long cannot be cut
    // back to its length, nor can a text there be found through its offset.
    if (a.at == INT32_MAX) {
        a.beyond_offsets = true;
        held.drop();
        return a;
    }
    a.status = dos::writeall(held.fd, uint32_t(bytes.size()), bytes.data());
    if (a.status != dos::kOk) {
        dos::cutfil(held.fd, a.at);
        held.drop();
        return a;
    }
    int64_t end = int64_t(a.at) + int64_t(bytes.size());
    held.end = end > INT32_MAX ? INT32_MAX : int32_t(end);
    return a;
}

// Forces a file the pass appended to onto the disk. Status 0 or the code.
int16_t force(const std::string& path, const Held& held) {
    if (held.fd >= 0) return dos::syncfil(held.fd);
    int16_t fd;
    int16_t st = dos::openfil(path.c_str(), dos::kRead, fd);
    if (st != dos::kOk) return st;
    st = dos::syncfil(fd);
    int16_t cst = dos::closefil(fd);
    return st != dos::kOk ? st : cst;
}

// The area's two files as the pass appends to them.
struct AreaFiles {
    Held text, headers;
};

// The pass's journal: one line "<message file> <host record> <text offset>"
// per message added to the area whose file is not deleted yet. The message
// files go only once the area's two files are on the disk; a run cut short
// before that leaves the journal, and the next run deletes the files it
// names whose host records are there, instead of importing them again.
struct Imported {
    std::string name;
    int number = 0;
    long record = 0;
    int32_t offset = 0;
};

std::string journal_line(const Imported& e) {
    return e.name + " " + std::to_string(e.record) + " " + std::to_string(e.offset) + "\r\n";
}

std::vector<Imported> read_journal(const std::string& path, int16_t& st) {
    std::vector<Imported> out;
    std::string text;
    st = dos::readall(path.c_str(), text);
    if (st != dos::kOk) return out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) break;  // a line cut short says nothing
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        char name[64];
        long record = 0, offset = 0;
        if (std::sscanf(line.c_str(), "%63s %ld %ld", name, &record, &offset) != 3) continue;
        Imported e{name, store::name_number(name), record, int32_t(offset)};
        if (e.number > 0 && record > 0) out.push_back(e);
    }
    return out;
}

// Whether host record e.record holds the message of file (its text offset
// and sender), as the journal says.
bool in_area(const std::string& area, const Imported& e, const hdr& h) {
    uint8_t rec[msghdr::size] = {};
    uint32_t got = 0;
    if (dos::readat(area.c_str(), int32_t(msghdr::size * std::size_t(e.record)), rec, msghdr::size,
                    got) != dos::kOk ||
        got != msghdr::size)
        return false;
    msghdr m = msghdr::decode(rec, got);
    return m.text_offset == e.offset && m.from == h.from_name;
}

// Why an append to file did not happen; what lies past a 32-bit offset is
// what a host record cannot point to (the text file) or what could not be
// put back after a failed write (the header file).
std::string why_not(const std::string& file, const Appended& a, const char* beyond) {
    if (a.beyond_offsets) return file + " ends beyond the 2 GiB " + std::string(beyond);
    return "cannot write " + file + " (DOS error " + std::to_string(a.status) + ")";
}

// The messages below the next free number, in number order, with their own
// names; gaps are skipped. One scan of the folder gives them.
std::vector<store::Listed> messages_below(Gateway& g, int16_t& st) {
    std::vector<store::Listed> all = g.list_messages(st);
    int b = g.next_number();
    std::vector<store::Listed> present;
    for (const store::Listed& e : all)
        if (e.number >= 1 && e.number < b && !e.directory) present.push_back(e);
    if (st == dos::kOk) st = g.store_status;
    return present;
}

// Adds a message to the host's area: its text to the text file, then m
// (pointing at it) to the header file. Both complete, or neither file
// changed and the reason told. Gives the new record's number.
bool add_to_area(Gateway& g, AreaFiles& files, const std::string& path, msghdr& m,
                 const std::string& text, long& record) {
    std::string txt = g.area_text_file(), area = g.area_header_file();
    Appended t = append_whole(txt, files.text, text);
    if (t.status != dos::kOk || t.beyond_offsets) {
        g.problem("message " + path + ": " +
                  why_not(txt, t, "a host record's text offset can reach") + "; left in the store");
        return false;
    }
    m.text_offset = t.at;
    // The whole count, also for texts of 32 768 bytes and more.
    m.text_length = int32_t(text.size());
    auto image = m.bytes();
    Appended a = append_whole(area, files.headers,
                              std::string(reinterpret_cast<const char*>(image.data()), image.size()));
    if (a.status != dos::kOk || a.beyond_offsets) {
        dos::cutfil(files.text.fd, t.at);
        files.text.drop();
        g.problem("message " + path + ": " +
                  why_not(area, a, "its records can be put back within") + "; left in the store");
        return false;
    }
    record = long(a.at / int32_t(msghdr::size));
    return true;
}

// A message read and converted, waiting for its batch to be written.
struct Pending {
    Imported in;
    std::string path;
    msghdr m;
    std::string text;
    std::string orig_addr;
};

// At most this many messages or bytes of text go in one batch.
constexpr std::size_t kBatchMessages = 512;
constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

struct Batch {
    std::vector<Pending> items;
    std::size_t text_bytes = 0;
};

// Deletes the message files the area now holds, once its two files are on
// the disk; the journal goes last. False when the journal has to stay.
bool delete_imported(Gateway& g, const std::vector<Imported>& done, const std::string& journal,
                     const AreaFiles* files = nullptr) {
    if (done.empty()) {
        int16_t st = dos::delfil(journal.c_str());
        if (st != dos::kOk && st != dos::kErrFileNotFound)
            g.problem("cannot delete the journal " + journal + " (DOS error " + std::to_string(st) + ")");
        return true;
    }
    static const Held none;
    const Held* held[] = {files ? &files->text : &none, files ? &files->headers : &none};
    int which = 0;
    for (const std::string& f : {g.area_text_file(), g.area_header_file()}) {
        if (int16_t st = force(f, *held[which++]); st != dos::kOk) {
            // The messages stay in the store; the journal keeps a rerun from
            // importing them twice.
            g.problem("cannot force " + f + " to the disk (DOS error " + std::to_string(st) +
                      "); the imported messages stay in the store until a later run");
            return false;
        }
    }
    bool all = true;
    dos::ScannedFiles folder(g.msgdir());
    for (const Imported& e : done) {
        std::string path = g.msgdir() + e.name;
        int16_t st = folder.delfil(e.name);
        if (st == dos::kOk || st == dos::kErrFileNotFound) {
            g.removed(e.number);
            continue;
        }
        all = false;
        g.problem("message " + path + " was imported but could not be deleted (DOS error " +
                  std::to_string(st) + ")");
    }
    folder.finish();
    dos::syncdir(g.msgdir().empty() ? "." : g.msgdir().c_str());
    if (all) {
        int16_t st = dos::delfil(journal.c_str());
        if (st != dos::kOk && st != dos::kErrFileNotFound)
            g.problem("cannot delete the journal " + journal + " (DOS error " + std::to_string(st) + ")");
    }
    return all;
}

}  // namespace

void do_email(Gateway& g) {
    if (g.msgdir_missing) return;
    std::string via = via_line(dos::read_clock());

    std::string area = g.area_header_file();
    int16_t fd;
    uint8_t rec[hdrinfo::size] = {};
    uint32_t got = 0;
    if (dos::openfil(area.c_str(), dos::kRead, fd) != dos::kOk) {
        g.problem("cannot open the area header file " + area + "; nothing imported");
        return;
    }
    int16_t rst = dos::readfil(fd, hdrinfo::size, rec, got);
    dos::closefil(fd);
    if (rst != dos::kOk) {
        // Its counters would be written back from nothing.
        g.problem("cannot read the area header file " + area + " (DOS error " + std::to_string(rst) +
                  "); nothing imported");
        return;
    }
    hdrinfo info = hdrinfo::decode(rec, got);
    if (!g.nodelists_readable()) {
        g.problem(g.nodelist_trouble() + "; nothing imported");
        return;
    }
    auto count_in = [&] {
        g.sys.counter_46 = uint16_t(g.sys.counter_46 + 1);
        g.sys.counter_234 = uint16_t(g.sys.counter_234 + 1);
        info.counter_132 = uint16_t(info.counter_132 + 1);
        if (info.flag_136 == 0) info.flag_136 = 1;
    };

    // What a run cut short had added to the area but not yet deleted.
    std::string journal = g.import_journal();
    std::vector<Imported> done;
    std::set<std::string> taken;
    int16_t jst;
    for (const Imported& e : read_journal(journal, jst)) {
        std::string path = g.msgdir() + e.name;
        hdr h;
        if (!dos::filexist(path.c_str()) || store::read_header(path, h) != dos::kOk) continue;
        if (!in_area(area, e, h)) continue;
        g.problem("message " + path + " was imported by a run cut short; it is deleted now");
        done.push_back(e);
        taken.insert(e.name);
        count_in();
    }
    if (jst != dos::kOk && jst != dos::kErrFileNotFound && jst != dos::kErrPathNotFound) {
        g.problem("cannot read the journal " + journal + " (DOS error " + std::to_string(jst) +
                  "); nothing imported");
        return;
    }
    if (!done.empty() && !delete_imported(g, done, journal)) {
        g.save_hdrinfo(info);
        g.problem("nothing more imported while the journal " + journal + " is needed");
        return;
    }
    done.clear();

    int16_t jfd = -1;
    if (int16_t st = dos::creatfil(journal.c_str(), 0, jfd); st != dos::kOk) {
        g.problem("cannot write the journal " + journal + " (DOS error " + std::to_string(st) +
                  "); nothing imported");
        return;
    }
    int16_t lst;
    std::vector<store::Listed> below = messages_below(g, lst);
    if (lst != dos::kOk) {
        dos::closefil(jfd);
        dos::delfil(journal.c_str());
        g.problem("cannot read the message folder " + store::folder_text(g.msgdir()) + " (DOS error " + std::to_string(lst) +
                  "); nothing imported");
        g.save_hdrinfo(info);
        return;
    }
    AreaFiles files;
    int32_t journal_end = 0;
    // The messages read whose texts and records are not written yet.
    Batch batch;
    bool stopped = false;
    // A message the area now holds.
    auto taken_in = [&](const Pending& p) {
        done.push_back(p.in);
        count_in();
        curlocat(6, 15);
        colrprtf(0, 15, 4, "%s", p.orig_addr.c_str());
        ++g.total_tossed;
    };
    // A message alone: its text, its record, then its journal line.
    auto add_one = [&](Pending& p) {
        // The message file goes only once the host holds the message whole.
        if (!add_to_area(g, files, p.path, p.m, p.text, p.in.record)) return;
        p.in.offset = p.m.text_offset;
        std::string line = journal_line(p.in);
        if (jfd >= 0 && dos::writeall(jfd, uint32_t(line.size()), line.data()) != dos::kOk) {
            g.problem("cannot write the journal " + journal + "; a run cut short may import twice");
            dos::closefil(jfd);
            jfd = -1;
        }
        if (jfd >= 0) journal_end += int32_t(line.size());
        taken_in(p);
    };
    // The batch in three writes: the journal's lines first, then the texts,
    // then the records that point at them. A run cut short after the lines
    // finds the records of those not written missing (or not theirs) and
    // imports them again. Any failure takes all three back, and the
    // messages are added one at a time, each telling its own trouble.
    auto add_batch = [&] {
        if (batch.items.empty()) return;
        bool whole = false;
        std::string lines, texts, records;
        if (hold(g.area_text_file(), files.text) == dos::kOk &&
            hold(g.area_header_file(), files.headers) == dos::kOk &&
            int64_t(files.text.end) + int64_t(batch.text_bytes) < INT32_MAX &&
            int64_t(files.headers.end) + int64_t(msghdr::size * batch.items.size()) < INT32_MAX) {
            int32_t t = files.text.end, a = files.headers.end;
            for (Pending& p : batch.items) {
                p.m.text_offset = int32_t(t + int32_t(texts.size()));
                p.m.text_length = int32_t(p.text.size());
                p.in.record = long((a + int32_t(records.size())) / int32_t(msghdr::size));
                p.in.offset = p.m.text_offset;
                lines += journal_line(p.in);
                texts += p.text;
                auto image = p.m.bytes();
                records.append(reinterpret_cast<const char*>(image.data()), image.size());
            }
            whole = (jfd < 0 || dos::writeall(jfd, uint32_t(lines.size()), lines.data()) == dos::kOk) &&
                    dos::writeall(files.text.fd, uint32_t(texts.size()), texts.data()) == dos::kOk &&
                    dos::writeall(files.headers.fd, uint32_t(records.size()), records.data()) == dos::kOk;
            if (whole) {
                files.text.end = int32_t(t + int32_t(texts.size()));
                files.headers.end = int32_t(a + int32_t(records.size()));
                if (jfd >= 0) journal_end += int32_t(lines.size());
            } else {
                dos::cutfil(files.text.fd, t);
                files.text.drop();
                dos::cutfil(files.headers.fd, a);
                files.headers.drop();
                int32_t pos;
                int16_t st = dos::kOk;
                if (jfd >= 0 && ((st = dos::cutfil(jfd, journal_end)) != dos::kOk ||
                                 (st = dos::seekfil(jfd, dos::kFromStart, journal_end, pos)) != dos::kOk)) {
                    // Its lines of this batch would name records that later
                    // messages get: nothing more is added in this run.
                    g.problem("cannot write the journal " + journal + " (DOS error " + std::to_string(st) +
                              "); nothing more imported");
                    stopped = true;
                    batch.items.clear();
                }
            }
        }
        for (Pending& p : batch.items) {
            if (whole) {
                taken_in(p);
            } else {
                add_one(p);
            }
        }
        batch.items.clear();
        batch.text_bytes = 0;
    };
    // The files are read by the names the scan gave them.
    std::optional<dos::ScannedFiles> folder(std::in_place, g.msgdir());
    for (const store::Listed& e : below) {
        if (stopped) break;
        if (taken.count(e.name)) continue;
        std::string path = g.msgdir() + e.name;
        std::string file;
        if (int16_t st = folder->readall(e.name, file); st != dos::kOk) {
            if (st != dos::kErrFileNotFound) {
                // What was read before is told first.
                add_batch();
                g.problem("cannot read message " + path + " (DOS error " + std::to_string(st) + "); left in the store");
            }
            continue;
        }
        hdr h = hdr::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        // For this system: the address begins with its own, in any letter case.
        if (!text::begins_blind(h.dest_addr, g.cfg.address)) continue;

        msghdr m = import_header(h, g.net_area, g.sys, g.find_FIDO(h.orig_addr));
        std::string_view body;
        if (file.size() > hdr::size) body = std::string_view(file).substr(hdr::size);
        Pending p;
        p.in.name = e.name;
        p.in.number = e.number;
        p.path = path;
        p.m = m;
        p.text = import_text(body, via);
        p.orig_addr = h.orig_addr;
        batch.text_bytes += p.text.size();
        batch.items.push_back(std::move(p));
        if (batch.items.size() >= kBatchMessages || batch.text_bytes >= kBatchBytes) add_batch();
    }
    add_batch();
    folder.reset();
    if (jfd >= 0) dos::closefil(jfd);
    delete_imported(g, done, journal, &files);
    files.text.drop();
    files.headers.drop();
    g.save_hdrinfo(info);
}

}  // namespace tarn::gate
