// What the four mail utilities share: the configuration prefix they read,
// the screen clearing and banner, reading words and telling problems.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/config.h"

namespace tarn::mail {

inline constexpr const char* kCopyright = "Copyright (C) 2026 The TARN Developers\n";

// How much of tarn.cfg a utility needs: the own address (offset 0) and the
// message folder (offset 35, 50 bytes); courier also the message quality
// (offset 426, 2 bytes).
inline constexpr std::size_t kNeedsFolder = 85;
inline constexpr std::size_t kNeedsQuality = 428;

// Reads the first n bytes of tarn.cfg in the current folder into cfg. When
// the file is missing, cannot be read or holds fewer than `needed` bytes,
// says so on standard error, named after the program, and returns false:
// without its own address and message folder a utility would write its mail
// into the wrong place.
bool read_config(const char* program, std::size_t n, std::size_t needed, config& cfg);

// Clears the terminal (nothing when standard output is not one) and prints
// the banner and the copyright line.
void banner(const char* line);

// A text file's words, separated by blanks, tabs and line ends. False when
// it cannot be opened or read whole; status (when given) gets the code.
bool read_words(const char* path, std::vector<std::string>& words, int16_t* status = nullptr);

// Tells a problem on standard error, named after the program.
void problem(const char* program, const std::string& what);

// Removes the temporaries that runs cut short left in the message folder,
// telling each one.
void sweep_store(const char* program, const std::string& dir);

// Sweeps the message folder as above, then tells when it cannot be read;
// false then, and the utility does nothing.
bool open_store(const char* program, const std::string& dir);

}  // namespace tarn::mail
