// The copyright line of tarnedit's help box and of the nodelist editor's
// help screen.
#pragma once

namespace tarn::edit {

inline constexpr const char* kCopyright = "(C) 2026 The TARN Developers";

}  // namespace tarn::edit
