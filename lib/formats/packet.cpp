#include "formats/packet.h"

#include "formats/fieldio.h"

namespace tarn {

template <class R, class IO>
void fido_pkt::layout(R& r, IO& io) {
    io.u16(0, r.orig_node);
    io.u16(2, r.dest_node);
    io.u16(4, r.year);
    io.u16(6, r.month);
    io.u16(8, r.day);
    io.u16(10, r.hour);
    io.u16(12, r.minute);
    io.u16(14, r.second);
    io.u16(16, r.baud);
    io.u16(18, r.packet_type);
    io.u16(20, r.orig_net);
    io.u16(22, r.dest_net);
    io.u8(24, r.product);
    io.u8(25, r.serial);
    io.text(26, 8, r.password);
    io.u16(34, r.orig_zone);
    io.u16(36, r.dest_zone);
}
static_assert(26 + 8 == 34 && 36 + 2 + 20 == fido_pkt::size);

template <class R, class IO>
void pheader::layout(R& r, IO& io) {
    io.u16(0, r.msg_type);
    io.u16(2, r.orig_node);
    io.u16(4, r.dest_node);
    io.u16(6, r.orig_net);
    io.u16(8, r.dest_net);
    io.u16(10, r.attr);
    io.u16(12, r.cost);
}
static_assert(12 + 2 == pheader::size);

template <class R, class IO>
void fido_pkt_2plus::layout(R& r, IO& io) {
    io.u16(38, r.aux_net);
    io.u16(40, r.cw_copy);
    io.u8(42, r.product_hi);
    io.u8(43, r.revision_minor);
    io.u16(44, r.capword);
    io.u16(46, r.orig_zone);
    io.u16(48, r.dest_zone);
    io.u16(50, r.orig_point);
    io.u16(52, r.dest_point);
    io.u32(54, r.product_data);
}
static_assert(54 + 4 == fido_pkt_2plus::size);

template <class R, class IO>
void fido_pkt_22::layout(R& r, IO& io) {
    io.u16(4, r.orig_point);
    io.u16(6, r.dest_point);
    io.u16(16, r.subversion);
    io.text(38, 8, r.orig_domain);
    io.text(46, 8, r.dest_domain);
    io.u32(54, r.product_data);
}
static_assert(46 + 8 == 54 && 54 + 4 == fido_pkt_22::size);

TARN_RECORD_CODEC(fido_pkt)
TARN_RECORD_CODEC(fido_pkt_2plus)
TARN_RECORD_CODEC(fido_pkt_22)
TARN_RECORD_CODEC(pheader)

}  // namespace tarn
