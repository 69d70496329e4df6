#include "formats/host.h"

#include <cstring>

#include "formats/fieldio.h"

namespace tarn {

template <class R, class IO>
void sysinfo::layout(R& r, IO& io) {
    io.u16(46, r.counter_46);
    io.u16(234, r.counter_234);
    io.u16(238, r.fido_net);
    io.u16(240, r.fido_node);
    io.i16(504, r.net_area);
}
static_assert(504 + 2 <= sysinfo::size);

template <class R, class IO>
void hdrinfo::layout(R& r, IO& io) {
    io.u16(132, r.counter_132);
    io.u16(134, r.counter_134);
    io.u16(136, r.flag_136);
}
static_assert(136 + 2 <= hdrinfo::size);

template <class R, class IO>
void msghdr::layout(R& r, IO& io) {
    io.text(0, 36, r.from);
    io.text(36, 36, r.to);
    io.text(msghdr::subject_at, msghdr::subject_width, r.subject);
    io.text(112, 20, r.date);
    io.u16(132, r.dest_node);
    io.u16(134, r.orig_node);
    io.u16(138, r.orig_net);
    io.u16(140, r.dest_net);
    io.u16(148, r.attr);
    io.u16(152, r.area);
    io.i32(154, r.text_offset);
    io.i32(158, r.text_length);
}
static_assert(msghdr::subject_at + msghdr::subject_width == 112 && 158 + 4 + 8 == msghdr::size);
static_assert(msghdr::subject_width <= hdr::subject_width);
// The area header file is one array of records: hdrinfo, then msghdr.
static_assert(hdrinfo::size == msghdr::size);

TARN_CARRYING_CODEC(sysinfo)
TARN_CARRYING_CODEC(hdrinfo)
TARN_CARRYING_CODEC(msghdr)

void copy_subject_field(const hdr& from, msghdr& to) {
    auto image = from.bytes();
    std::memcpy(to.raw.data() + msghdr::subject_at, image.data() + hdr::subject_at,
                msghdr::subject_width);
    to.subject = bytes::get_text(to.raw.data(), msghdr::subject_at, msghdr::subject_width);
}

}  // namespace tarn
