#pragma once

namespace tarn::gate {

inline constexpr const char* kHelp = R"(Usage: tovenet
       tovenet --help | --version

The gateway between the TOVE message store and the board's net-mail area.
Imports every TOVE message for this system into the board, then exports every
board message waiting for the network into the TOVE store, packing mail for
FidoNet systems into packets. Run it in the folder of the area text files.
A board message for a system in neither nodelist stays waiting (standard
error tells it) until the system is added.

Files: $GANNET/sysinfo.qbs (read and rewritten), $GANNET/tarn.cfg, header,
nodelist.dat, rezevavo.dat, rezevavo.idx (read), $HDR/hdrN.sys and txtN.sys
in the current folder (the net-mail area), and the message folder of
tarn.cfg (N.HTM messages, NNNNnnnn.PKT packets).

Environment: GANNET (the board's system folder, required), TXT (required),
HDR (the folder of the area headers; TXT when unset), TARN_DRIVE_X,
TARN_CLOCK.

Exit status: 1 after a run; 5 when sysinfo.qbs or tarn.cfg is missing or
cannot be read; 0 when GANNET or TXT is not set. Messages of a run appear on
standard output; problems with single messages on standard error.
See tovenet(1).
)";

}  // namespace tarn::gate
