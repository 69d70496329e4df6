// The nodelist databases' actions: the FidoNet nodelist compiler and the two
// index builders.
#pragma once

#include <cstdint>
#include <string>

namespace tarn::edit {

// What the compiler shows while it runs; nullptr runs it without a screen.
struct CompileView {
    virtual ~CompileView() = default;
    virtual void zone(int n) = 0;
    virtual void region(int n) = 0;
    virtual void net(int n) = 0;
    virtual void node(int n) = 0;
};

struct CompileCounts {
    bool ran = false;
    int zones = 0, regions = 0, networks = 0, records = 0;
    int16_t status = 0;  // a failure to write the output files
};

// Compiles a FidoNet nodelist text into rezevavo.dat and rezevavo.idx of the
// current folder. Both files are replaced only when complete.
CompileCounts compile_fido_nodelist(const char* name, CompileView* view);

// Nodelist / Compile Secondary: the compiler with its picture, counts and
// closing wait.
void action_compile_nodelist(const char* name);

// Index / Primary: nodelist.BPL from nodelist.dat. Returns false when
// nodelist.dat is missing or the index could not be written.
bool build_primary_index();
// Index / Secondary: rezevavo.idx from rezevavo.dat, with its window.
void action_secondary_index();
// The same without the window; false when rezevavo.dat is missing.
bool build_secondary_index(void (*progress)(int count));

}  // namespace tarn::edit
