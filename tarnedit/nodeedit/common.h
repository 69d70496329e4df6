// What the record editor and the browser share: the widget results they act
// on (named once here), letter case, and reading one record of a flat file.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace tarn::edit {

namespace result {
// msgbox of kind 1: the "OK" button.
inline constexpr int kMsgboxOk = 0;
// The session-type pick list's entries "Wazoo Only" and "FSC001".
inline constexpr int kPopupSecond = 1, kPopupThird = 2;
}  // namespace result

// Upper-cases an ASCII letter; other codes, keys included, stay.
using tarn::text::upper;

// Reads record k of a file of size-byte records into image (size bytes),
// opening and closing the file; false when no whole record lies there.
bool read_record(const char* file, uint32_t size, int k, uint8_t* image);

}  // namespace tarn::edit
