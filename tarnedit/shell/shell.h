// The tarnedit program: start-up, the background picture, the main menu and
// the wrappers around its actions, and the shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::edit {

// Runs the whole program in the current directory; returns the exit code (0).
int run();

// What a run cut short left in the current directory, put right before the
// screen is taken: the nodelist's old copy put back or kept, dead runs'
// temporaries of the program's files removed. Gives what was done.
std::vector<std::string> start_repairs();

// The background picture in the form win_shos takes: four words 0, 0, 24,
// 79, then 2 000 cells.
std::vector<uint8_t> background_picture();

// The nodelist compiler behind Nodelist / Compile Secondary; set by the
// nodelist part of the program. Called with the name entered at the prompt.
using NodelistCompiler = void (*)(const char* name);
void set_nodelist_compiler(NodelistCompiler c);

}  // namespace tarn::edit
