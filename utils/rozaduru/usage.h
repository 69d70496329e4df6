#pragma once

namespace tarn::rozaduru {

inline constexpr const char* kHelp = R"(Usage: rozaduru
       rozaduru --help | --version

Re-addresses waiting TOVE messages for the users listed in rozaduru.ctl to
the systems they are reached at, and gives messages from those users this
system's address as their origin.

Files: tarn.cfg and rozaduru.ctl (current folder), N.HTM in the message
folder (rewritten in place).

Environment: TARN_DRIVE_X.

Exit status: 0 after a run (also without rozaduru.ctl, and after a name or
address that is too long); 1 when tarn.cfg cannot be read (standard error
says why). Progress lines go to standard output.
See rozaduru(1), rozaduru.ctl(5).
)";

}  // namespace tarn::rozaduru
