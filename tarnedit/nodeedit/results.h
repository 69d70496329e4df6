// The special results of the toolkit's widgets that the nodelist tools act
// on, named once here.
#pragma once

namespace tarn::edit::result {

// msgbox of kind 1: the "OK" button.
inline constexpr int kMsgboxOk = 0;
// popup_list: Esc, or no memory.
inline constexpr int kPopupNone = -1;
// The session-type pick list's entries "Wazoo Only" and "FSC001".
inline constexpr int kPopupSecond = 1, kPopupThird = 2;

}  // namespace tarn::edit::result
