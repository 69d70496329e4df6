// The gateway's conversions between host and TOVE records and texts. Pure
// functions: the passes read the files, call these, and write the results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dosserv/dosserv.h"
#include "formats/config.h"
#include "formats/host.h"
#include "formats/records.h"
#include "mailstore/nodelists.h"

namespace tarn::gate {

// A FidoNet net and node.
using NetNode = store::NetNode;

// 01h and "Via Bittern, mm/dd/yy at hh:mm" for a clock reading (the year
// less 1900, printed in full).
std::string via_line(const dos::ClockReading& now);

// The TOVE header of an exported host message: names, subject and date cut
// to their fields, the configuration's quality and own address, the crash
// and file-attach bits carried over. The destination address is left empty.
hdr export_header(const msghdr& m, const config& cfg);

// The TOVE text of an exported message: the host text reflowed into lines of
// at most 65 characters, an empty line and the Via line (LF line ends; the
// message file stores them as CR LF).
std::string export_text(std::string_view host_text, const std::string& via);

// Reflows a host text (lines ending in CR) into lines of at most 65
// characters; each line ends in LF.
std::string reflow(std::string_view text);
// The line breaking of one line: moves what follows its last blank into carry.
void wrap2(std::string& line, std::string& carry);

// The host record of an imported TOVE message from the sender's FidoNet
// address; the text's offset and length are the caller's to fill in.
msghdr import_header(const hdr& h, int net_area, const sysinfo& sys, NetNode orig);

// The host text of an imported message: the TOVE text without its LF, soft
// carriage return (8Dh) and A1h bytes, then CR and the Via line.
std::string import_text(std::string_view tove_text, const std::string& via);

}  // namespace tarn::gate
