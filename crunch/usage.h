#pragma once

namespace crunch {

inline constexpr const char* kHelp = R"(Usage: crunch E[F|D|S][4] INFILE OUTFILE   compress
       crunch D INFILE OUTFILE             expand
       crunch --help | --version

E is method 0 (adaptive Huffman, 4 096-byte dictionary); EF method 1, ED
method 2 (adaptive distances too), ES method 3 (static Huffman blocks); a 4
after F, D or S chooses the 4 096-byte dictionary instead of 8 192 bytes.
The output is written under a temporary name and renamed into place when
complete; crunch never writes onto its input.

Environment: CRUNCH_THREADS (threads for compression; 1 forces one).

Exit status: 0 on success, and for an unknown command, a missing argument or
a file that cannot be opened (nothing is written); 1 for an input of 2^30
bytes or more, input and output being the same file, an input that shrank
while it was read, or a write error; 2 for damaged compressed data. Problems
are told on standard error; nothing is printed on success.
See crunch(1).
)";

}  // namespace crunch
