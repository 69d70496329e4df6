// Record layouts shared by the programs: the event schedule record, the TOVE
// nodelist record, the FidoNet nodelist database record and its index entry,
// and the TOVE message header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn {

#define TARN_RECORD_MEMBERS(T)                                    \
    template <class R, class IO>                                  \
    static void layout(R& r, IO& io);                             \
    static T decode(const uint8_t* data, std::size_t n = size);   \
    void encode(uint8_t* out) const;                              \
    std::array<uint8_t, size> bytes() const;

// One event of event.dat (58 bytes). Switches hold 1 yes, 2 no.
struct event_record {
    static constexpr std::size_t size = 58;
    int32_t exit_errorlevel = 0;
    int16_t cbis_allowed = 0, tove_allowed = 0, fido_allowed = 0;
    std::string tag;  // 4
    int16_t accept_requests = 0;
    int32_t max_requests = 0, max_request_kb = 0, min_request_rate = 0;
    int16_t restrict_requests = 0, dynamic = 0, exit_on_inbound = 0, pickup_allowed = 0;
    std::array<int16_t, 7> days{};  // Monday first
    int16_t start_hour = 0, start_minute = 0, duration = 0;
    int16_t poll = 0;

    TARN_RECORD_MEMBERS(event_record)
};

// One system of nodelist.dat (198 bytes). Flags count as set when non-zero.
struct node_record {
    static constexpr std::size_t size = 198;
    std::string name;              // 26
    std::string tove_address;      // 15
    std::string system;            // 30
    std::string session_password;  // 9
    uint16_t calls_to = 0;
    uint16_t connect_time_to = 0;
    int8_t quality = 0;
    int16_t non_tove = 0;
    uint8_t local_system = 0;
    std::string predial;  // 39
    int16_t session_type = 0;
    uint16_t echo_net = 0;
    uint16_t echo_node = 0;
    int16_t echo_zone = 0;
    int16_t echomail_allowed = 0;
    std::string system_password;  // 11
    std::string software_id;      // 16
    uint8_t matrix_allowed = 0;
    uint8_t file_attach_allowed = 0;
    int32_t bytes_sent = 0;
    int32_t bytes_rcvd = 0;
    uint16_t calls_from = 0;
    uint16_t connect_time_from = 0;
    int32_t bytes_requested = 0;
    uint16_t files_requested = 0;

    TARN_RECORD_MEMBERS(node_record)
};

// One compiled FidoNet nodelist line of rezevavo.dat (48 bytes).
struct rezevavo {
    static constexpr std::size_t size = 48;
    int16_t zone = 0, node = 0, net = 0;
    std::string sysop;  // 26
    std::string phone;  // 16

    TARN_RECORD_MEMBERS(rezevavo)
};

// The address of record k of rezevavo.dat, entry k of rezevavo.idx (6 bytes).
struct fidoidx_entry {
    static constexpr std::size_t size = 6;
    int16_t zone = 0, node = 0, net = 0;

    TARN_RECORD_MEMBERS(fidoidx_entry)
};

// TOVE message header (156 bytes) at the start of every message file.
// It carries the bytes of a header it was read from: a rewrite changes only
// the fields that were changed.
struct hdr {
    static constexpr std::size_t size = 156;
    // Widths of the text fields, each including room for its terminator.
    static constexpr std::size_t name_width = 26, subject_width = 50, addr_width = 15,
                                 date_width = 20;
    static constexpr std::size_t subject_at = 52;
    // The longest texts the fields hold. A carrier's subject holds the full
    // path of the file it carries, so that path may be at most this long.
    static constexpr std::size_t subject_max = subject_width - 1, addr_max = addr_width - 1;
    std::string to_name;    // name_width
    std::string from_name;  // name_width
    std::string subject;    // subject_width
    uint8_t quality = 0;
    std::string orig_addr;  // addr_width
    std::string dest_addr;  // addr_width
    std::string date;       // date_width
    uint16_t attr = 0;
    std::array<uint8_t, size> raw{};

    TARN_RECORD_MEMBERS(hdr)
};

// Attribute bits of hdr::attr.
inline constexpr uint16_t kAttrTemporary = 0x0001;
inline constexpr uint16_t kAttrCrash = 0x0002;
inline constexpr uint16_t kAttrFileAttached = 0x0008;
inline constexpr uint16_t kAttrFileRequest = 0x0010;
inline constexpr uint16_t kAttrForeign = 0x0400;

// The names of the files a carrier message carries from the message folder:
// packets "%04x%04x.PKT" and request files "%04X%04X.REQ". A message folder
// longer than hdr::subject_max - kCarriedNameLength leaves no room for them.
inline constexpr std::size_t kCarriedNameLength = 12;

}  // namespace tarn
