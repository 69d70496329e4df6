// quern: writes a file request for a remote system and, with a new request
// file, the TOVE message that carries it.
#pragma once

#include <cstdint>
#include <string>

namespace tarn::quern {

// One request as the command line gives it.
struct Request {
    bool crash = false;
    uint16_t net = 0, node = 0;
    std::string address;  // at most 14 characters
    std::string file;
};

enum class Call {
    Quiet,    // not a -FR call: nothing to do, nothing to say
    Usage,    // -FR with missing or malformed arguments
    Request,  // a request, filled in
};

// Reads the command line: quern -FR <mode> <net/node> <TOVE address> <file>.
Call read_args(int argc, const char* const* argv, Request& r);

// A decimal number as far as its digits go, kept to the low 16 bits.
uint16_t digits16(const char* s);

// The request file's name for a FidoNet net and node: "%04X%04X.REQ".
std::string request_name(uint16_t net, uint16_t node);

// The whole program.
int run(int argc, const char* const* argv);

}  // namespace tarn::quern
