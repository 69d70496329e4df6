#include "formats/records.h"

#include "formats/fieldio.h"

namespace tarn {

template <class R, class IO>
void event_record::layout(R& r, IO& io) {
    io.i32(0, r.exit_errorlevel);
    io.i16(4, r.cbis_allowed);
    io.i16(6, r.tove_allowed);
    io.i16(8, r.fido_allowed);
    io.text(10, 4, r.tag);
    io.i16(14, r.accept_requests);
    io.i32(16, r.max_requests);
    io.i32(20, r.max_request_kb);
    io.i32(24, r.min_request_rate);
    io.i16(28, r.restrict_requests);
    io.i16(30, r.dynamic);
    io.i16(32, r.exit_on_inbound);
    io.i16(34, r.pickup_allowed);
    io.i16s(36, r.days);
    io.i16(50, r.start_hour);
    io.i16(52, r.start_minute);
    io.i16(54, r.duration);
    io.i16(56, r.poll);
}
static_assert(36 + 2 * 7 == 50 && 56 + 2 == event_record::size);

template <class R, class IO>
void node_record::layout(R& r, IO& io) {
    io.text(0, 26, r.name);
    io.text(26, 15, r.tove_address);
    io.text(41, 30, r.system);
    io.text(71, 9, r.session_password);
    io.u16(80, r.calls_to);
    io.u16(82, r.connect_time_to);
    io.i8(84, r.quality);
    io.i16(86, r.non_tove);
    io.u8(88, r.local_system);
    io.text(89, 39, r.predial);
    io.i16(128, r.session_type);
    io.u16(130, r.echo_net);
    io.u16(132, r.echo_node);
    io.i16(134, r.echo_zone);
    io.i16(136, r.echomail_allowed);
    io.text(138, 11, r.system_password);
    io.text(149, 16, r.software_id);
    io.u8(178, r.matrix_allowed);
    io.u8(179, r.file_attach_allowed);
    io.i32(180, r.bytes_sent);
    io.i32(184, r.bytes_rcvd);
    io.u16(188, r.calls_from);
    io.u16(190, r.connect_time_from);
    io.i32(192, r.bytes_requested);
    io.u16(196, r.files_requested);
}
static_assert(89 + 39 == 128 && 149 + 16 + 13 == 178 && 196 + 2 == node_record::size);

template <class R, class IO>
void rezevavo::layout(R& r, IO& io) {
    io.i16(0, r.zone);
    io.i16(2, r.node);
    io.i16(4, r.net);
    io.text(6, 26, r.sysop);
    io.text(32, 16, r.phone);
}
static_assert(32 + 16 == rezevavo::size);

template <class R, class IO>
void fidoidx_entry::layout(R& r, IO& io) {
    io.i16(0, r.zone);
    io.i16(2, r.node);
    io.i16(4, r.net);
}
static_assert(4 + 2 == fidoidx_entry::size);

template <class R, class IO>
void hdr::layout(R& r, IO& io) {
    io.text(0, hdr::name_width, r.to_name);
    io.text(26, hdr::name_width, r.from_name);
    io.text(hdr::subject_at, hdr::subject_width, r.subject);
    io.u8(102, r.quality);
    io.text(103, hdr::addr_width, r.orig_addr);
    io.text(118, hdr::addr_width, r.dest_addr);
    io.text(133, hdr::date_width, r.date);
    io.u16(154, r.attr);
}
static_assert(26 + hdr::name_width == hdr::subject_at &&
              hdr::subject_at + hdr::subject_width == 102 && 103 + hdr::addr_width == 118 &&
              118 + hdr::addr_width == 133 && 133 + hdr::date_width + 1 == 154 &&
              154 + 2 == hdr::size);

TARN_RECORD_CODEC(event_record)
TARN_RECORD_CODEC(node_record)
TARN_RECORD_CODEC(rezevavo)
TARN_RECORD_CODEC(fidoidx_entry)
TARN_CARRYING_CODEC(hdr)

}  // namespace tarn
