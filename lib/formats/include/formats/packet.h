// The two fixed parts of a FidoNet type-2 packet as this suite writes it:
// the packet header at the start of the file and the header in front of
// every packed message. The texts of a packed message (date, to, from,
// subject, body) follow its header as NUL-terminated strings of their own
// length; two zero bytes end the packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/records.h"

namespace tarn {

// The packet header (58 bytes), written once when a packet is started.
struct fido_pkt {
    static constexpr std::size_t size = 58;
    uint16_t orig_node = 0, dest_node = 0;
    uint16_t year = 0;    // calendar year minus 1900
    uint16_t month = 0;   // 1-12
    uint16_t day = 0, hour = 0, minute = 0, second = 0;
    uint16_t baud = 2400;
    uint16_t packet_type = 2;
    uint16_t orig_net = 0, dest_net = 0;
    uint8_t product = 0;  // 43h from the gateway, 06h from the file sender
    uint8_t serial = 0;
    std::string password;  // 8, all zero as written here
    uint16_t orig_zone = 0, dest_zone = 0;
    // 38-57: zero fill.

    TARN_RECORD_MEMBERS(fido_pkt)
};

// The header of one packed message (14 bytes).
struct pheader {
    static constexpr std::size_t size = 14;
    uint16_t msg_type = 2;
    uint16_t orig_node = 0, dest_node = 0;
    uint16_t orig_net = 0, dest_net = 0;
    uint16_t attr = 0;
    uint16_t cost = 25;

    TARN_RECORD_MEMBERS(pheader)
};

// The header fields of the two later type-2 variants that received packets
// come in. Both share the packet header's first 38 bytes as fido_pkt reads
// them (nodes, date, type, nets, product, password, the zones at 34/36).
//
// Type 2+: the capability word at 44 and its byte-swapped copy at 40 agree
// and have bit 0 set. Zones and points of both ends follow; a point's
// packet may give its net as FFFFh and the real net in aux_net.
struct fido_pkt_2plus {
    static constexpr std::size_t size = 58;
    uint16_t aux_net = 0;   // 38
    uint16_t cw_copy = 0;   // 40, the capability word byte-swapped
    uint8_t product_hi = 0, revision_minor = 0;
    uint16_t capword = 0;   // 44
    uint16_t orig_zone = 0, dest_zone = 0;
    uint16_t orig_point = 0, dest_point = 0;
    uint32_t product_data = 0;

    bool valid() const {
        return capword == uint16_t(cw_copy >> 8 | cw_copy << 8) && (capword & 1) != 0;
    }
    TARN_RECORD_MEMBERS(fido_pkt_2plus)
};

// Type 2.2: the baud field (16) holds the subversion 2; points replace the
// date's year and month words, the date is not kept, domains follow the
// zones.
struct fido_pkt_22 {
    static constexpr std::size_t size = 58;
    uint16_t orig_point = 0, dest_point = 0;  // 4, 6
    uint16_t subversion = 0;                  // 16
    std::string orig_domain, dest_domain;     // 8 each, at 38 and 46
    uint32_t product_data = 0;                // 54

    TARN_RECORD_MEMBERS(fido_pkt_22)
};

// The end of a packet: a message type of zero.
inline constexpr std::size_t kPacketEndSize = 2;

}  // namespace tarn
