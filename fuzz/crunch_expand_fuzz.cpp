// The expander on any bytes, the whole header included: a stated size up to
// 2^30 - 1 with any method. Successful output has exactly the stated size.
//
// An expander that goes on decoding zeros long after its input has ended
// would spend a long time on a huge stated size; the source stops it after
// a while (an expander that stops where its data stops never gets there).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec.h"

namespace {

struct DataEnded {};

class BoundedSource : public crunch::Source {
public:
    BoundedSource(const uint8_t* data, std::size_t size) : inner_(data, size) {}
    std::size_t read(uint8_t* dst, std::size_t n) override {
        std::size_t got = inner_.read(dst, n);
        if (got == 0 && ++reads_past_end_ > 64) throw DataEnded{};
        return got;
    }

private:
    crunch::MemorySource inner_;
    int reads_past_end_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    uint32_t stated = 0;
    for (std::size_t i = 0; i < 4 && i < size; ++i) stated |= uint32_t(data[i]) << (8 * i);
    stated &= 0x3FFFFFFF;
    BoundedSource src(data, size);
    crunch::VectorSink out;
    try {
        crunch::Result r = crunch::expand(src, out);
        if (r == crunch::Result::Ok && out.data.size() != stated) std::abort();
    } catch (const DataEnded&) {
    }
    return 0;
}
