// The stored screens of the nodelist record editor and the FidoNet nodelist
// browser: the two full-screen forms as packed screen images (for
// scr_unpack) and the editor's help as a rectangle picture (for win_shos).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn::edit {

// Packs ncells cells (character byte, attribute byte) into a packed screen
// image: the marker 1BFFh, literal cells and runs (001Bh, cell, count), the
// end marker 1BFFh. Cells whose word would read as a control word (001Bh,
// 1BFFh, FFFFh) are stored so that scr_unpack gives them back unchanged.
std::vector<uint8_t> pack_screen(const uint8_t* cells, std::size_t ncells);

// The record editor's form: 80 x 25 cells, packed.
const std::vector<uint8_t>& form_image();

// The record editor's help: a 13 x 34 rectangle picture shown at row 3,
// column 24.
const std::vector<uint8_t>& help_picture();

// The browser's screen: 80 x 25 cells, packed.
const std::vector<uint8_t>& browser_image();

}  // namespace tarn::edit
