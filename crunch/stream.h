// Byte sources and sinks for the codec, and the bit writer and reader.
// Bits are packed most significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    explicit BitWriter(Sink& out) : out_(out) { buf_.reserve(kBuf); }
    ~BitWriter() { flush_bytes(); }

    // The low n bits of value (n <= 32), most significant first.
    void put(int n, uint32_t value) {
        if (n <= 0) return;
        acc_ = (acc_ << n) | (uint64_t(value) & ((uint64_t(1) << n) - 1));
        bits_ += n;
        while (bits_ >= 8) {
            bits_ -= 8;
            buf_.push_back(uint8_t(acc_ >> bits_));
            if (buf_.size() >= kBuf) flush_bytes();
        }
        acc_ &= (uint64_t(1) << bits_) - 1;
    }
    // A code of n bits held left-justified in 16 bits.
    void put_code(int n, uint16_t pattern) {
        if (n > 0) put(n, uint32_t(pattern) >> (16 - n));
    }
    void flush_bytes() {
        if (!buf_.empty()) out_.write(buf_.data(), buf_.size());
        buf_.clear();
    }

private:
    static constexpr std::size_t kBuf = 1 << 16;
    Sink& out_;
    std::vector<uint8_t> buf_;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

class BitReader {
public:
    explicit BitReader(Source& in) : in_(in), chunk_(kChunk) {}

    // The next n bits (n <= 24) without taking them; zeros past the end.
    uint32_t peek(int n) {
        if (bits_ < n) refill();
        return uint32_t(buf_ >> (64 - n));
    }
    void skip(int n) {
        buf_ <<= n;
        bits_ = bits_ > n ? bits_ - n : 0;
    }
    uint32_t get(int n) {
        if (n <= 0) return 0;
        uint32_t v = peek(n);
        skip(n);
        return v;
    }
    int bit() { return int(get(1)); }

private:
    void refill() {
        while (bits_ <= 56) {
            if (at_ == have_) {
                have_ = in_.read(chunk_.data(), chunk_.size());
                at_ = 0;
                if (have_ == 0) return;  // the end: the rest reads as zero
            }
            buf_ |= uint64_t(chunk_[at_++]) << (56 - bits_);
            bits_ += 8;
        }
    }
    static constexpr std::size_t kChunk = 1 << 16;
    Source& in_;
    std::vector<uint8_t> chunk_;
    std::size_t at_ = 0, have_ = 0;
    uint64_t buf_ = 0;
    int bits_ = 0;
};

}  // namespace crunch
