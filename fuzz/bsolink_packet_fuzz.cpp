// The reader of received FidoNet packets on any bytes: whatever it keeps
// lies within the input and within each text's limit, and the texts of a
// packet it reads become store texts without a lone LF.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bsolink/bsolink.h"
#include "bsolink/pktread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tarn;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    bso::InPacket p = bso::read_packet(in);
    if (p.kind != bso::InPacket::Ok && (!p.messages.empty() || p.why.empty())) std::abort();
    std::size_t total = 0;
    for (const bso::InMessage& m : p.messages) {
        if (m.date.size() >= bso::kDateMax || m.to.size() >= bso::kNameMax ||
            m.from.size() >= bso::kNameMax || m.subject.size() >= bso::kSubjectMax)
            std::abort();
        total += 14 + m.date.size() + m.to.size() + m.from.size() + m.subject.size() + m.text.size() + 5;
        std::string t = bso::store_text(m.text);
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) std::abort();
        m.orig.text();
        m.dest.text();
    }
    if (p.kind == bso::InPacket::Ok && total + 58 > size) std::abort();
    return 0;
}
