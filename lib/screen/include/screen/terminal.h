// Whether the full screen can run where the program was started.
#pragma once

#include <string>

namespace tarn::screen {

// Why the full screen cannot run on this terminal, as lines for standard
// error naming what is wrong and what works instead; empty when it can run,
// and when the keys come from a pipe or a file (nothing is drawn then).
// Looks at the terminal without changing it.
std::string terminal_unusable(const char* program);

}  // namespace tarn::screen
