// The reader of received FidoNet packets: type 2 as FTS-0001 has it, and
// the 2+ and 2.2 header variants. It reads from bytes in memory and never
// trusts a length or a terminator: every text is bounded by its field's
// limit and by the end of the data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::bso {

// A FidoNet address; zone 0 where the packet does not say.
struct Address {
    int zone = 0, net = 0, node = 0, point = 0;
    std::string text() const;  // "zone:net/node" and ".point" when there is one
};

struct InMessage {
    Address orig, dest;  // the packed header's net/node, zones and points from its kludges
    uint16_t attr = 0, cost = 0;
    std::string date, to, from, subject;
    std::string text;  // as packed: lines end in CR
};

struct InPacket {
    enum Kind { Ok, Damaged, Bundle } kind = Ok;
    std::string why;       // what is wrong, for Damaged and Bundle
    std::string variant;   // "2", "2+" or "2.2"
    Address orig, dest;
    std::string password;
    std::vector<InMessage> messages;
};

// The limits of a packed message's texts, their terminators included.
inline constexpr std::size_t kDateMax = 20, kNameMax = 36, kSubjectMax = 72;

// Reads a whole packet. A packet that is cut short, holds an unknown type
// or a text without its end within its limit is Damaged, with nothing of
// its messages kept; an archive (a bundle of packets not unpacked) is
// Bundle.
InPacket read_packet(std::string_view data);

// The archive kind an input starts like ("ZIP", "ARC", ...), or empty.
std::string archive_kind(std::string_view data);

}  // namespace tarn::bso
