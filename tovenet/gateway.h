// The gateway's program-wide state and its two passes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert.h"
#include "formats/config.h"
#include "formats/host.h"
#include "formats/records.h"
#include "mailstore/store.h"
#include "mailstore/nodelists.h"
#include "mailstore/packet.h"
#include "screen/window.h"

namespace tarn::gate {

// Where an exported message goes: the TOVE address of its destination system
// and whether that system takes its mail in FidoNet packets.
using Destination = store::Destination;

// The last number a message file's 8.3 name can hold.
inline constexpr int kLastMessageNumber = store::kMaxNumber;

struct Gateway {
    std::string system_path, message_path, hdr_path;
    sysinfo sys;
    config cfg;
    int net_area = 0;
    Window* win1 = nullptr;
    int total_tossed = 0;
    std::vector<std::string> problems;  // told on standard error at the end
    // The area text file, opened once by the export pass (-1 until then).
    int16_t texts_fd = -1;
    int16_t texts_status = dos::kOk;
    int32_t texts_at = -1;  // where its pointer is, when known
    std::string ahead;      // the bytes of it read last, from offset ahead_at
    int32_t ahead_at = -1;
    // The packet writer's options with own net and node, read once.
    bool packing_ready = false;
    store::PacketOptions packing;
    // The message folder was not found at start (told then): nothing to import.
    bool msgdir_missing = false;

    std::string system_file(const char* name) const { return system_path + "\\" + name; }
    std::string area_header_file() const;
    std::string area_text_file() const;
    const std::string& msgdir() const { return cfg.email_path; }
    void problem(const std::string& what) { problems.push_back(what); }
    // Writes the host's system record and area record back at offset 0.
    void save_sysinfo();
    void save_hdrinfo(const hdrinfo& info);

    // Where the import pass notes what it has added to the host's area.
    std::string import_journal() const { return msgdir() + "tovenet.jnl"; }
    // and where the export pass notes what it has written but not marked.
    std::string export_journal() const { return msgdir() + "exported.jnl"; }
    // False when a nodelist exists but cannot be read: no look-up may then
    // say "unknown". nodelist_trouble says which and why.
    bool nodelists_readable();
    const std::string& nodelist_trouble() const { return nodelists->trouble(); }

    // The nodelists, each read once per run; look-ups give what linear
    // searches of the files give (the first match in file order).
    Destination find_TOVE(int net, int node);
    // The FidoNet address of a TOVE sender; 0/0 when neither list knows it.
    NetNode find_FIDO(const std::string& orig_addr);
    // Reads up to want bytes of the area text file at offset into text (an
    // offset outside the file gives less, or nothing). Status of the open or
    // the read.
    int16_t read_host_text(int32_t offset, std::size_t want, std::string& text);
    void close_host_texts();

    // The message numbers present, kept as the passes add and remove files.
    int next_number();
    int16_t store_status = dos::kOk;  // of the folder's scan for next_number
    void added(int n) { numbers.insert(n); }
    void removed(int n) { numbers.erase(n); }
    // The folder's messages in number order (st: the scan's status); the
    // first scan of the run also gives next_number its numbers.
    std::vector<store::Listed> list_messages(int16_t& st);

private:
    std::unique_ptr<store::Nodelists> nodelists;
    bool numbers_loaded = false;
    std::set<int> numbers;
};

// The text of the gateway screen, as win_shos takes it.
std::vector<uint8_t> gateway_screen();

void do_email(Gateway& g);
void scan_for_outbound(Gateway& g);

// The whole program; returns its exit status.
int run();

}  // namespace tarn::gate
