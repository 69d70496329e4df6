// bsolink: hands the FidoNet mail waiting in the message store to binkd
// through its Binkley-style outbound (flow files per node) and turns the
// packets binkd received into TOVE messages for tovenet to import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::bso {

// What a run works with: from the control file bsolink.ctl of the system
// folder, then the command line.
struct Settings {
    std::string system = ".";  // the system folder: tarn.cfg, header, the nodelists
    std::string outbound, inbound;
    int zone = 0;                     // the default zone: its outbound has no suffix
    long busy_timeout = 12 * 3600;    // seconds after which a busy flag counts as dead; 0 never
    bool outgoing = true, incoming = true;
};

// Reads the control file's keywords (Outbound, Inbound, Zone, BusyTimeout;
// letter case ignored, ';' starts a comment). A missing file is no error.
// False, with why, for a line it cannot use.
bool read_control(const std::string& path, Settings& s, std::string& why);

// "%04x%04x" of a net and node, as binkd names a node's files.
std::string node_stem(int net, int node);
// The outbound folder of a zone: base for the default zone, else
// base.00z (three hexadecimal digits).
std::string zone_folder(const std::string& base, int zone, int default_zone);

// A packed message text as the store keeps it: every line end (CR, CR LF)
// stored as CR LF, a lone LF (which FidoNet texts ignore) left out.
std::string store_text(std::string_view fido_text);

// The whole program.
int run(int argc, const char* const* argv);

}  // namespace tarn::bso
