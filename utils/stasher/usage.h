/*
 * Keeps stasher's long help text as one raw string literal, so its line breaks and indents are
 * part of the text exactly as typed, while inline lets several source files include it and share a
 * single definition.
 */
#pragma once

namespace tarn::stasher {

inline constexpr const char* kHelp = R"(Usage: stasher KEY
       stasher /R
       stasher --help | --version

Brings back every held message (N.### -> N.HTM), then holds every waiting
message that is neither for this system nor for a system of the group KEY in
stasher.ctl. /R only brings the held messages back.

Files: tarn.cfg and stasher.ctl (current folder), N.HTM and N.### in the
message folder.

Environment: TARN_DRIVE_X.

Exit status: 0 after a run; 1 when tarn.cfg cannot be read (standard error
says why). A KEY that selects nothing holds all mail and is warned about on
standard error. Progress lines go to standard output.
See stasher(1), stasher.ctl(5).
)";

}  // namespace tarn::stasher
