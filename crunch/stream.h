// Byte sources and sinks for the codec, and the bit writer and reader.
// Bits are packed most significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace crunch {

class Source {
public:
    virtual ~Source() = default;
    // Reads up to n bytes; 0 at the end.
    virtual std::size_t read(uint8_t* dst, std::size_t n) = 0;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const uint8_t* src, std::size_t n) = 0;
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    std::size_t read(uint8_t* dst, std::size_t n) override {
        if (n > left_) n = left_;
        if (n) std::memcpy(dst, p_, n);
        p_ += n;
        left_ -= n;
        return n;
    }

private:
    const uint8_t* p_;
    std::size_t left_;
};

class VectorSink : public Sink {
public:
    std::vector<uint8_t> data;
    void write(const uint8_t* src, std::size_t n) override { data.insert(data.end(), src, src + n); }
};

class FileSource : public Source {
public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    std::size_t read(uint8_t* dst, std::size_t n) override { return std::fread(dst, 1, n, f_); }

private:
    std::FILE* f_;
};

class FileSink : public Sink {
public:
    explicit FileSink(std::FILE* f) : f_(f) {}
    void write(const uint8_t* src, std::size_t n) override {
        if (n && std::fwrite(src, 1, n, f_) != n) failed = true;
    }
    bool failed = false;

private:
    std::FILE* f_;
};

class BitWriter {
public:
    explicit BitWriter(Sink& out) : out_(out), buf_(new uint8_t[kBuf]) {}
    ~BitWriter() { flush_bytes(); }

    // The low n bits of value (n <= 32), most significant first. The bits
    // go out 32 at a time; the register holds fewer than 32 between calls.
    void put(int n, uint32_t value) {
        Local here(*this);
        here.put(n, value);
        here.put_back();
    }
    // A code of n bits held left-justified in 16 bits.
    void put_code(int n, uint16_t pattern) {
        if (n > 0) put(n, uint32_t(pattern) >> (16 - n));
    }
    // Writes out every whole byte put so far (the bits of a last partial
    // byte stay).
    void flush_bytes() {
        while (bits_ >= 8) {
            bits_ -= 8;
            if (used_ == kBuf) write_out();
            buf_[used_++] = uint8_t(acc_ >> bits_);
        }
        write_out();
    }

    // The writer's state in locals for a tight loop (the stores of the
    // bytes would otherwise make every field a reload); put_back() hands
    // it back before the writer is used again.
    class Local {
    public:
        explicit Local(BitWriter& w) : w_(w), buf_(w.buf_.get()), used_(w.used_), acc_(w.acc_), bits_(w.bits_) {}
        void put(int n, uint32_t value) {
            if (n <= 0) return;
            acc_ = (acc_ << n) | (uint64_t(value) & ((uint64_t(1) << n) - 1));
            bits_ += n;
            if (bits_ >= 32) {
                bits_ -= 32;
                uint32_t word = uint32_t(acc_ >> bits_);
                if (used_ + 4 > kBuf) {
                    w_.used_ = used_;
                    w_.write_out();
                    used_ = 0;
                }
                buf_[used_] = uint8_t(word >> 24);
                buf_[used_ + 1] = uint8_t(word >> 16);
                buf_[used_ + 2] = uint8_t(word >> 8);
                buf_[used_ + 3] = uint8_t(word);
                used_ += 4;
            }
        }
        void put_code(int n, uint16_t pattern) {
            if (n > 0) put(n, uint32_t(pattern) >> (16 - n));
        }
        void put_back() {
            w_.used_ = used_;
            w_.acc_ = acc_;
            w_.bits_ = bits_;
        }

    private:
        BitWriter& w_;
        uint8_t* buf_;
        std::size_t used_;
        uint64_t acc_;
        int bits_;
    };

private:
    void write_out() {
        if (used_) out_.write(buf_.get(), used_);
        used_ = 0;
    }
    static constexpr std::size_t kBuf = 1 << 16;
    Sink& out_;
    std::unique_ptr<uint8_t[]> buf_;
    std::size_t used_ = 0;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

class BitReader {
public:
    explicit BitReader(Source& in) : in_(in), chunk_(new uint8_t[kChunk]) {}

    // At least 57 bits buffered afterwards (zeros past the end of the input).
    void fill() {
        if (bits_ < 57) refill();
    }
    // The buffered bits, the next one in the top bit; valid for the count
    // that fill() guarantees.
    uint64_t window() const { return buf_; }
    // The next n bits (1 <= n <= 32) without taking them.
    uint32_t peek(int n) {
        if (bits_ < n) refill();
        return uint32_t(buf_ >> (64 - n));
    }
    // Takes n bits (0 <= n <= 57) that are buffered.
    void skip(int n) {
        buf_ = n < 64 ? buf_ << n : 0;
        bits_ -= n;
    }
    uint32_t get(int n) {
        if (n <= 0) return 0;
        uint32_t v = peek(n);
        skip(n);
        return v;
    }
    int bit() { return int(get(1)); }
    // True once a bit beyond the end of the input has been taken: the
    // stream asked for more than its file holds.
    bool overrun() const { return bits_ < phantom_; }

    // The reader's state held in a caller's locals for a tight loop: there
    // the compiler keeps it in registers, where through the reader every
    // byte the loop stores would make each member a reload. The reader is
    // not used while a Local is open; put_back() hands the state back.
    class Local {
    public:
        explicit Local(BitReader& r)
            : r_(r), buf_(r.buf_), bits_(r.bits_), phantom_(r.phantom_), at_(r.chunk_.get() + r.at_),
              end_(r.chunk_.get() + r.have_) {}
        void put_back() {
            r_.buf_ = buf_;
            r_.bits_ = bits_;
            r_.at_ = std::size_t(at_ - r_.chunk_.get());
        }
        void fill() {
            if (bits_ < 57) refill();
        }
        uint64_t window() const { return buf_; }
        void skip(int n) {
            buf_ = n < 64 ? buf_ << n : 0;
            bits_ -= n;
        }
        uint32_t get(int n) {
            if (n <= 0) return 0;
            if (bits_ < n) refill();
            uint32_t v = uint32_t(buf_ >> (64 - n));
            skip(n);
            return v;
        }
        int bit() { return int(get(1)); }
        bool overrun() const { return bits_ < phantom_; }

        // The quick way, where eight bytes of the chunk are left and fewer
        // than 64 bits are buffered: at least 56 afterwards, with no test
        // of the count; and the next n bits (1 <= n <= 32, buffered) taken.
        std::size_t bytes_left() const { return std::size_t(end_ - at_); }
        // fill() can leave all 64 bits buffered, which refill_word() cannot
        // add to: the last byte goes back to the chunk. Its bits stay below
        // the 56 counted, where a refill may always leave the next bits.
        void below_64() {
            if (bits_ == 64) {
                bits_ = 56;
                --at_;
            }
        }
        void refill_word() {
            uint64_t w;
            std::memcpy(&w, at_, 8);
            buf_ |= __builtin_bswap64(w) >> bits_;
            at_ += (63 - bits_) >> 3;
            bits_ |= 56;
        }
        uint32_t take(int n) {
            uint32_t v = uint32_t(buf_ >> (64 - n));
            drop(n);
            return v;
        }
        void drop(int n) {
            buf_ <<= n;
            bits_ -= n;
        }

    private:
        void refill() {
            if (end_ - at_ >= 8) {
                uint64_t w;
                std::memcpy(&w, at_, 8);
                w = __builtin_bswap64(w);
                buf_ |= w >> bits_;
                int take = (64 - bits_) >> 3;
                at_ += take;
                bits_ += 8 * take;
                return;
            }
            put_back();
            r_.refill();
            buf_ = r_.buf_;
            bits_ = r_.bits_;
            phantom_ = r_.phantom_;
            at_ = r_.chunk_.get() + r_.at_;
            end_ = r_.chunk_.get() + r_.have_;
        }
        BitReader& r_;
        uint64_t buf_;
        int bits_;
        int64_t phantom_;
        const uint8_t* at_;
        const uint8_t* end_;
    };

private:
    void refill() {
        while (bits_ <= 56) {
            if (have_ - at_ >= 8) {
                // Eight bytes at once; the bits below the whole bytes taken
                // are the next byte's own and are ORed in again identically.
                uint64_t w;
                std::memcpy(&w, chunk_.get() + at_, 8);
                w = __builtin_bswap64(w);
                buf_ |= w >> bits_;
                int take = (64 - bits_) >> 3;
                at_ += std::size_t(take);
                bits_ += 8 * take;
                return;
            }
            if (at_ == have_) {
                if (!eof_) {
                    have_ = in_.read(chunk_.get(), kChunk);
                    at_ = 0;
                    eof_ = have_ == 0;
                }
                if (eof_) {
                    // The end: the rest reads as zero, counted as not there.
                    phantom_ += 8;
                    bits_ += 8;
                    continue;
                }
            }
            buf_ |= uint64_t(chunk_[at_++]) << (56 - bits_);
            bits_ += 8;
        }
    }
    static constexpr std::size_t kChunk = 1 << 16;
    Source& in_;
    std::unique_ptr<uint8_t[]> chunk_;
    std::size_t at_ = 0, have_ = 0;
    uint64_t buf_ = 0;
    int bits_ = 0;
    bool eof_ = false;
    int64_t phantom_ = 0;
};

}  // namespace crunch
