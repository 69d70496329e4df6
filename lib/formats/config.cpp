#include "formats/config.h"

#include "formats/fieldio.h"

namespace tarn {

template <class R, class IO>
void config::layout(R& r, IO& io) {
    io.text(0, 15, r.address);
    io.text(15, 20, r.name);
    io.text(35, 50, r.email_path);
    io.text(85, 50, r.mdm_answer);
    io.text(135, 50, r.file_path);
    io.text(185, 50, r.spare_path);
    io.i16(236, r.port);
    io.text(238, 15, r.files);
    io.i16(254, r.max_baud);
    io.i16(256, r.min_baud);
    io.text(258, 40, r.mdm_in);
    io.text(298, 40, r.mdm_out);
    io.text(338, 40, r.mdm_dial);
    io.i32(378, r.carrier_in_delay);
    io.i32(382, r.carrier_out_delay);
    io.i32(386, r.dial_out_delay);
    io.i16(390, r.allow_zmodem);
    io.text(392, 30, r.bbs_name);
    io.i16(422, r.max_ld_time);
    io.u8(424, r.busy_off_hook);
    io.i16(426, r.msg_quality);
    io.i16(428, r.fifo_tx);
    io.i16(430, r.secure_echomail);
    io.i16(432, r.security_level);
    io.i16(434, r.cbis_fallthrough);
    io.i16(436, r.carrier_detect_delay);
    io.i32(438, r.mailer_timeout);
    io.text(442, 20, r.mdm_300);
    io.text(462, 20, r.mdm_1200);
    io.text(482, 20, r.mdm_2400);
    io.text(502, 20, r.mdm_9600);
    io.text(522, 20, r.mdm_19200);
    io.text(542, 20, r.mdm_38400);
    io.text(562, 20, r.mdm_busy);
    io.text(582, 20, r.mdm_ok);
    io.text(602, 20, r.mdm_ring);
    io.text(622, 20, r.mdm_voice);
    io.text(642, 20, r.mdm_no_carrier);
    io.text(662, 20, r.mdm_no_dial_tone);
    io.i16(682, r.password_set);
    io.text(684, 11, r.system_password);
    io.i16s(696, r.aka_zone);
    io.i16s(718, r.aka_net);
    io.i16s(740, r.aka_node);
    io.i16s(762, r.akasys_zone1);
    io.i16s(964, r.akasys_net1);
    io.i16s(1166, r.akasys_node1);
    io.i16s(1368, r.akasys_zone2);
    io.i16s(1570, r.akasys_net2);
    io.i16s(1772, r.akasys_node2);
    io.u8(1974, r.military_time);
    io.i16(1976, r.busy);
    io.u8(1978, r.unlisted_session);
    io.i32(1980, r.screen_blank);
    io.u8(1984, r.vms_ems);
    io.u8(1985, r.bac16);
    io.u8(1986, r.secure_matrix);
    io.u8(1987, r.secure_attach);
    io.u8(1988, r.fast_send);
    io.u8(1989, r.keep_empty_fido);
    io.u8(1990, r.vertical_selector);
    // 1991: reserved, the last byte of the record.
}
static_assert(1772 + 2 * 101 == 1974 && 1990 + 2 == config::size);

template <class R, class IO>
void color::layout(R& r, IO& io) {
    for (std::size_t k = 0; k < r.pairs.size(); ++k) {
        io.u8(2 * k, r.pairs[k].fore);
        io.u8(2 * k + 1, r.pairs[k].back);
    }
}
static_assert(33 * 2 == color::size);

template <class R, class IO>
void magic::layout(R& r, IO& io) {
    for (std::size_t i = 0; i < r.entries.size(); ++i) {
        std::size_t at = i * entry_size;
        io.text(at + 0, 13, r.entries[i].magic_name);
        io.u8(at + 13, r.entries[i].magic_len);
        io.text(at + 14, 13, r.entries[i].magic_target);
    }
}
static_assert(14 + 13 == magic::entry_size && 10 * magic::entry_size == magic::size);

template <class R, class IO>
void tove_sys::layout(R& r, IO& io) {
    for (std::size_t i = 0; i < r.words.size(); ++i) io.i16(2 * i, r.words[i]);
    io.text(10, 30, r.bbs_name);
    io.text(40, 20, r.name);
    io.text(60, 28, r.address);
    io.text(88, 12, r.stamp);
    // 100-127 zero.
}
static_assert(88 + 12 + 28 == tove_sys::size);

template <class R, class IO>
void header_record::layout(R& r, IO& io) {
    io.i16(0, r.word0);
    io.i16(2, r.word1);
    io.i16(4, r.word2);
    io.text(10, 30, r.bbs_name);
    io.text(70, 20, r.name);
    io.i16(90, r.zone);
    io.i16(92, r.net);
    io.i16(94, r.node);
    io.i16(96, r.word96);
    io.u16(114, r.flags);
    // 116-127 zero.
}
static_assert(114 + 2 + 12 == header_record::size);

TARN_RECORD_CODEC(config)
TARN_RECORD_CODEC(color)
TARN_RECORD_CODEC(magic)
TARN_RECORD_CODEC(tove_sys)
TARN_RECORD_CODEC(header_record)

}  // namespace tarn
