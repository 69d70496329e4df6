// Builds a stored screen picture in the form win_shos shows: four 16-bit
// words top, left, bottom, right (0, 0, rows - 1, cols - 1), then the cells
// row by row. Cells outside the picture are ignored.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarn {

class Picture {
public:
    Picture(int rows, int cols, uint8_t ch, uint8_t attr)
        : rows_(rows), cols_(cols), data_(8 + std::size_t(rows) * std::size_t(cols) * 2) {
        data_[4] = uint8_t(rows - 1);
        data_[6] = uint8_t(cols - 1);
        fill(0, 0, rows - 1, cols - 1, ch, attr);
    }

    void set(int r, int c, uint8_t ch, uint8_t attr) {
        if (uint8_t* p = cell(r, c)) p[0] = ch, p[1] = attr;
    }
    void attr(int r, int c, uint8_t attr) {
        if (uint8_t* p = cell(r, c)) p[1] = attr;
    }
    void fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) set(r, c, ch, attr);
    }
    void text(int r, int c, const char* s, uint8_t attr) {
        for (; *s; ++s) set(r, c++, uint8_t(*s), attr);
    }
    // A double-line frame; the inside is cleared to blanks in attr.
    void frame(int top, int left, int bottom, int right, uint8_t attr) {
        fill(top, left, bottom, right, ' ', attr);
        for (int c = left + 1; c < right; ++c) set(top, c, 0xCD, attr), set(bottom, c, 0xCD, attr);
        for (int r = top + 1; r < bottom; ++r) set(r, left, 0xBA, attr), set(r, right, 0xBA, attr);
        set(top, left, 0xC9, attr);
        set(top, right, 0xBB, attr);
        set(bottom, left, 0xC8, attr);
        set(bottom, right, 0xBC, attr);
    }
    const std::vector<uint8_t>& bytes() const { return data_; }

private:
    uint8_t* cell(int r, int c) {
        if (r < 0 || r >= rows_ || c < 0 || c >= cols_) return nullptr;
        return data_.data() + 8 + 2 * (std::size_t(r) * std::size_t(cols_) + std::size_t(c));
    }
    int rows_, cols_;
    std::vector<uint8_t> data_;
};

}  // namespace tarn
