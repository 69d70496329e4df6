// FidoNet packets (type 2): one packet file per destination in the message
// directory, named after its net and node in hexadecimal, carried to the
// mailer by a header-only TOVE message whose subject is the packet's path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dosserv/dosserv.h"
#include "formats/packet.h"
#include "formats/records.h"

namespace tarn::store {

// The two copies of the writer differ in where the origin record is read,
// the product code and one line end after the text.
struct PacketOptions {
    std::string header_path;  // "header" record holding own net and node
    uint8_t product = 0x43;   // 43h tovenet, 06h courier
    bool extra_line_end = false;
    // Own net and node already read from the origin record (a program that
    // packs many messages reads it once).
    bool origin_known = false;
    int own_net = 0, own_node = 0;
    // False: a new packet's folder is not forced (the caller forces it once
    // for a batch before marking anything).
    bool sync_folder = true;
    // Given: a new packet is written into this batch and takes its name at
    // the batch's commit, and a message appended to a packet is forced by
    // that commit too (the caller commits before marking anything, and
    // before packing for a destination whose new packet the batch holds).
    dos::NewFileBatch* batch = nullptr;
};

// Reads own net and node from the first 98 bytes of the origin record; a
// missing record leaves them 0. Status 0, or the code of a failure other
// than the record's absence (nothing is known then).
int16_t read_origin(PacketOptions& opt);

// "%04x%04x.PKT" of the destination.
std::string packet_name(int net, int node);

// The packet header as written for own and destination net/node at a clock
// reading, and the header of every packed message between the two.
fido_pkt packet_header(int own_net, int own_node, int dest_net, int dest_node, uint8_t product,
                       const dos::ClockReading& now);
pheader packed_header(int own_net, int own_node, int dest_net, int dest_node);

struct PackResult {
    enum Kind { Appended, NewPacket, PathTooLong, Failed } kind = Failed;
    std::string packet_path;
    int16_t status = 0;  // the DOS code of a failure
    // Where an appended message starts, and whether an end marker stood there.
    int32_t old_end = 0;
    bool had_end = false;
    // The bytes written from old_end on: the packed message and the end marker.
    std::size_t packed_size = 0;
    // The packet file was created by this call.
    bool created = false;
    // The origin record could not be read (Failed).
    bool origin_unreadable = false;
    // A packet found torn (shorter than its header, or without its end
    // marker) was kept under this name; the packet now holds its whole
    // messages and the new one.
    std::string set_aside;
};

// Where the whole messages of a packet's bytes end (0 when even its header
// is cut), and whether the end marker follows them and ends the file.
std::size_t whole_messages_end(std::string_view packet, bool& whole);

// Whether a message of dir carries the packet (a file-attached message whose
// subject names it, in any letter case). The folder is read once per run.
// status (when given) gets the code of a failure to read it (then true).
bool has_carrier(std::string_view dir, const std::string& packet_path, int16_t* status = nullptr);

// Writes the packed form of a message (header h, text as its file holds it)
// into the packet for dest_net/dest_node: a packet of its own, or at the end
// of the existing one, forced to the disk either way (or by opt.batch). NewPacket when the
// packet has no carrier yet (the caller makes one), Appended when it has.
// A torn packet is set aside first (set_aside). The message store is not
// touched; on any failure the packet is as it was. A packet path longer than
// the 49 characters of a subject is refused (PathTooLong).
PackResult pack_message(const PacketOptions& opt, std::string_view dir, const hdr& h,
                        int dest_net, int dest_node, std::string_view stored);

// Takes a packed message out again: a new packet is deleted, an existing one
// cut back to where it ended before.
void take_back(const PackResult& r);

// Forgets a packed message as take_back does, without touching the packet
// (one written into a batch that never took its name).
void forget(const PackResult& r);

// The carrier of a new packet: h with the packet's path as its subject and
// the file-attached and temporary bits added.
hdr carrier(const hdr& h, const PackResult& r);

// Packs TOVE message n of dir (whose header is h) into the packet for
// dest_net/dest_node. Only once the packed message is completely in the
// packet is the message file changed: a new packet makes it the packet's
// carrier (h becomes the carrier header, the file the header alone), an
// existing packet gets it deleted. On any failure the packet is put back as
// it was and the message is left untouched.
PackResult fido_net(const PacketOptions& opt, std::string_view dir, int n, hdr& h, int dest_net,
                    int dest_node);

}  // namespace tarn::store
