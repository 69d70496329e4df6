// The bulletin-board host's records as the gateway uses them: the system
// record sysinfo.qbs, the area record (record 0 of hdr<n>.sys) and the
// message headers after it. The host owns these files; every byte the
// gateway does not use is carried through a decode and encode unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/records.h"

namespace tarn {

struct sysinfo {
    static constexpr std::size_t size = 550;
    uint16_t counter_46 = 0;   // +1 per imported message
    uint16_t counter_234 = 0;  // +1 per import, -1 per export
    uint16_t fido_net = 0;     // this system's FidoNet net
    uint16_t fido_node = 0;    // and node
    int16_t net_area = 0;      // the host's net-mail area
    std::array<uint8_t, size> raw{};

    TARN_RECORD_MEMBERS(sysinfo)
};

struct hdrinfo {
    static constexpr std::size_t size = 170;
    uint16_t counter_132 = 0;  // +1 per imported message
    uint16_t counter_134 = 0;  // -1 per exported message
    uint16_t flag_136 = 0;     // set to 1 by an import when 0
    std::array<uint8_t, size> raw{};

    TARN_RECORD_MEMBERS(hdrinfo)
};

struct msghdr {
    static constexpr std::size_t size = 170;
    static constexpr std::size_t subject_at = 72, subject_width = 40;
    std::string from;     // 36
    std::string to;       // 36
    std::string subject;  // subject_width
    std::string date;     // 20
    uint16_t dest_node = 0;
    uint16_t orig_node = 0;
    uint16_t orig_net = 0;
    uint16_t dest_net = 0;
    uint16_t attr = 0;
    uint16_t area = 0;
    int32_t text_offset = 0;
    int32_t text_length = 0;
    std::array<uint8_t, size> raw{};

    TARN_RECORD_MEMBERS(msghdr)
};

// Gives the host record the first bytes of a TOVE header's subject field as
// they stand, bytes behind a terminator included; a subject that fills them
// arrives without a terminator.
void copy_subject_field(const hdr& from, msghdr& to);

// Attribute bits of msghdr::attr.
inline constexpr uint16_t kHostImported = 0x0001;
inline constexpr uint16_t kHostCrash = 0x0002;
inline constexpr uint16_t kHostFileAttached = 0x0010;
inline constexpr uint16_t kHostExported = 0x0020;
inline constexpr uint16_t kHostWaiting = 0x4000;

}  // namespace tarn
