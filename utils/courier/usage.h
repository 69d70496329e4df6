#pragma once

namespace tarn::courier {

inline constexpr const char* kHelp = R"(Usage: courier MODE LISTFILE
       courier --help | --version

Sends the files named in LISTFILE to the TOVE systems listed after them
whenever a file has changed since it was last sent: a file-attach message and
a notification per system. MODE C is crash, K crash and kill, anything else
normal. Run it in the system folder.

Files: tarn.cfg, header, nodelist.dat (read), marker files of the sent files'
names (current folder), messages and packets in the message folder.

Environment: TARN_DRIVE_X, TARN_CLOCK.

Exit status: 0 after a run (also when the list file is missing or nothing
matches); 1 when tarn.cfg cannot be read or a message could not be created
(standard error says why). Progress lines go to standard output.
See courier(1), courier.list(5).
)";

}  // namespace tarn::courier
