#include "common/actionbox.h"

#include "screen/window.h"

namespace tarn::edit {

Window* open_action_box() {
    constexpr int kRow = 9, kCol = 13, kRows = 3, kCols = 52;
    constexpr int kWhite = 15, kRed = 4, kDoubleFrame = 2;
    return win_open(kRow, kCol, kRows, kCols, kWhite, kRed, kDoubleFrame, kWhite, kRed, "", kWhite, kRed,
                    "", kWhite, kRed);
}

}  // namespace tarn::edit
