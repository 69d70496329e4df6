// The nodelist databases' actions: the FidoNet nodelist compiler and the two
// index builders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nodelist/btree.h"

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
// nodelist.dat is missing or the index could not be made (the old one is
// kept); failure gets the DOS code of why (8 when memory ran out). At most
// resident_bytes of the index are held in memory while it is built.
bool build_primary_index(int16_t* failure = nullptr, std::size_t resident_bytes = kResidentIndexBytes);
// The same as the menu action: a failure is told in a message box.
void action_primary_index();
// Index / Secondary: rezevavo.idx from rezevavo.dat, with its window; a
// failure is told in a message box.
void action_secondary_index();
// The same without the window; false when rezevavo.dat is missing or the
// index could not be written.
bool build_secondary_index(const std::function<void(int count)>& progress, int16_t* failure = nullptr);

}  // namespace tarn::edit
