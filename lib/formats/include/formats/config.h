// The five files of the system configuration: tarn.cfg (config), color.cfg
// (color), magic.sys (magic), tove.Sys (tove_sys) and header (header_record).
// Each is one fixed-size little-endian record; decode() takes a prefix of
// any length and reads missing bytes as zero; encode() writes the whole
// record, every byte not held by a field zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn {

struct config {
    static constexpr std::size_t size = 1992;
    // What tovenet, courier and rozaduru read of the record.
    static constexpr std::size_t reader_prefix = 1978;
    // What stasher reads: every field before mailer_timeout.
    static constexpr std::size_t stasher_prefix = 438;
    // What quern reads: the same and the low half of mailer_timeout.
    static constexpr std::size_t quern_prefix = 440;

    std::string address;      // 15
    std::string name;         // 20
    std::string email_path;   // 50
    std::string mdm_answer;   // 50
    std::string file_path;    // 50
    std::string spare_path;   // 50
    int16_t port = 0;
    std::string files;        // 15
    int16_t max_baud = 0;
    int16_t min_baud = 0;
    std::string mdm_in;       // 40
    std::string mdm_out;      // 40
    std::string mdm_dial;     // 40
    int32_t carrier_in_delay = 0;
    int32_t carrier_out_delay = 0;
    int32_t dial_out_delay = 0;
    int16_t allow_zmodem = 0;
    std::string bbs_name;     // 30
    int16_t max_ld_time = 0;
    uint8_t busy_off_hook = 0;
    int16_t msg_quality = 0;
    int16_t fifo_tx = 0;
    int16_t secure_echomail = 0;
    int16_t security_level = 0;
    int16_t cbis_fallthrough = 0;
    int16_t carrier_detect_delay = 0;
    int32_t mailer_timeout = 0;
    std::string mdm_300, mdm_1200, mdm_2400, mdm_9600, mdm_19200, mdm_38400;  // 20 each
    std::string mdm_busy, mdm_ok, mdm_ring, mdm_voice, mdm_no_carrier, mdm_no_dial_tone;
    int16_t password_set = 0;
    std::string system_password;  // 11
    std::array<int16_t, 11> aka_zone{}, aka_net{}, aka_node{};
    std::array<int16_t, 101> akasys_zone1{}, akasys_net1{}, akasys_node1{};
    std::array<int16_t, 101> akasys_zone2{}, akasys_net2{}, akasys_node2{};
    uint8_t military_time = 0;
    int16_t busy = 0;
    uint8_t unlisted_session = 0;
    int32_t screen_blank = 0;
    uint8_t vms_ems = 0, bac16 = 0, secure_matrix = 0, secure_attach = 0, fast_send = 0,
            keep_empty_fido = 0, vertical_selector = 0;

    template <class R, class IO>
    static void layout(R& r, IO& io);

    static config decode(const uint8_t* data, std::size_t n);
    void encode(uint8_t* out) const;  // out holds size bytes
    std::array<uint8_t, size> bytes() const;
};

struct color_pair {
    uint8_t fore = 0, back = 0;
};

struct color {
    static constexpr std::size_t size = 66;
    std::array<color_pair, 33> pairs{};

    template <class R, class IO>
    static void layout(R& r, IO& io);

    static color decode(const uint8_t* data, std::size_t n);
    void encode(uint8_t* out) const;
    std::array<uint8_t, size> bytes() const;
};

struct magic_entry {
    std::string magic_name;    // 13
    uint8_t magic_len = 0;
    std::string magic_target;  // 13
};

struct magic {
    static constexpr std::size_t size = 270;
    static constexpr std::size_t entry_size = 27;
    std::array<magic_entry, 10> entries{};

    template <class R, class IO>
    static void layout(R& r, IO& io);

    static magic decode(const uint8_t* data, std::size_t n);
    void encode(uint8_t* out) const;
    std::array<uint8_t, size> bytes() const;
};

struct tove_sys {
    static constexpr std::size_t size = 128;
    std::array<int16_t, 5> words{1, 1, 1, 1, 10};
    std::string bbs_name;              // 30
    std::string name;                  // 20
    std::string address;               // 28
    std::string stamp = "TD000000000";  // 12

    template <class R, class IO>
    static void layout(R& r, IO& io);

    static tove_sys decode(const uint8_t* data, std::size_t n);
    void encode(uint8_t* out) const;
    std::array<uint8_t, size> bytes() const;
};

struct header_record {
    static constexpr std::size_t size = 128;
    // The gateway and courier read this much and take net and node from it.
    static constexpr std::size_t reader_prefix = 98;
    int16_t word0 = 111, word1 = 1, word2 = 67;
    std::string bbs_name;  // 30
    std::string name;      // 20
    int16_t zone = 0, net = 0, node = 0;
    int16_t word96 = 0;
    uint16_t flags = 0x8008;

    template <class R, class IO>
    static void layout(R& r, IO& io);

    static header_record decode(const uint8_t* data, std::size_t n);
    void encode(uint8_t* out) const;
    std::array<uint8_t, size> bytes() const;
};

}  // namespace tarn
