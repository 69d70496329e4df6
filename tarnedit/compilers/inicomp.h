// Configuration / Compile: tarn.ini into tarn.cfg, color.cfg, tove.Sys,
// header and magic.sys.
#pragma once

#include <string>
#include <vector>

#include "formats/config.h"

namespace tarn::edit {

// The five records of one compile.
struct IniRecords {
    config cfg;
    color col;
    tove_sys sys;
    header_record head;
    magic mag;
};

struct IniOutcome {
    bool found = false;     // tarn.ini was there
    bool overflow = false;  // a value too long for its field
    int line = 0;           // the line of the overflow
    int16_t write_status = 0;
    int16_t read_status = 0;  // tarn.ini there but not readable whole
    // The length of a packet or request path in the message folder when it
    // is longer than a carrier's subject holds; 0 when it fits.
    std::size_t long_carried_path = 0;
};

// The length of the packet and request paths in the configured message
// folder when they are longer than a carrier message's subject holds
// (hdr::subject_max); 0 when they fit.
std::size_t long_carried_path(const config& c);

// The three rows of the compile window that tell of such a path.
std::vector<std::string> long_path_warning(std::size_t length);

// Compiles the text of tarn.ini line by line into records; the window of
// the compile is not touched. Stops at the first overflow.
class IniCompiler {
public:
    IniCompiler();
    // Acts on one cleaned line; false on an overflow.
    bool line(const std::string& cleaned);
    // Fills the derived records (tove.Sys, header) once all lines are read.
    void finish();
    IniRecords rec;

private:
    int aka_zone_next_ = 0, aka_sys_next_ = 0, magic_next_ = 0;
};

// The whole action in the current directory, with its progress window.
// Writes nothing when tarn.ini is missing or a value overflows.
IniOutcome compile_ini();

// The menu action: compile_ini, and on an overflow the two lines on
// standard output and the end of the program (exit status 0).
void action_compile_ini();

// How action_compile_ini ends the program: std::exit(0) unless a caller
// that runs the program in-process (the fuzz target) puts in its own.
using ProgramEnd = void (*)();
void set_overflow_end(ProgramEnd end);

}  // namespace tarn::edit
