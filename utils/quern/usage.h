#pragma once

namespace tarn::quern {

inline constexpr const char* kHelp = R"(Usage: quern -FR MODE NET/NODE ADDRESS FILENAME
       quern --help | --version

Requests FILENAME from the FidoNet system NET/NODE: adds it to the request
file NNNNnnnn.REQ in the message folder and, when that file is new, writes a
TOVE message to ADDRESS that carries it. MODE -C asks for crash delivery,
anything else (-N) normal.

Files: tarn.cfg (current folder), NNNNnnnn.REQ and N.HTM in the message
folder.

Environment: TARN_DRIVE_X, TARN_CLOCK.

Exit status: 0 after a request, and when the first argument is not -FR;
1 when tarn.cfg cannot be read, the request could not be written (the
request file keeps its old contents) or no message number is left (standard
error says why). Progress lines go to standard output.
See quern(1).
)";

}  // namespace tarn::quern
