#include <cstdio>
#include <cstring>
#include <vector>

#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "nodelist/btree.h"
#include "nodelist/nodelist.h"
#include "screen/util.h"
#include "screen/video.h"
#include "screen/window.h"

namespace tarn::edit {

namespace {

void add_key(IndexHandle& h, const std::string& key, int32_t record) {
    IndexEntry e;
    std::snprintf(e.key, sizeof e.key, "%s", key.c_str());
    e.record = record;
    index_add(e, h);
}

}  // namespace

bool build_primary_index() {
    if (!dos::filexist("nodelist.dat")) return false;
    int16_t fd;
    if (dos::openfil("nodelist.dat", dos::kRead, fd) != dos::kOk) return false;
    IndexHandle h;
    // The old index stays until the new one is complete.
    index_create("NODELIST.BPL", h, true);
    uint8_t rec[node_record::size];
    int32_t n = -1;
    for (;;) {
        uint32_t got = 0;
        if (dos::readfil(fd, sizeof rec, rec, got) != dos::kOk || got < sizeof rec) break;
        ++n;
        node_record r = node_record::decode(rec);
        add_key(h, r.tove_address, n);
        // A 26-character name has no terminator: the key is all 26.
        add_key(h, strfilt(r.name, 0x40), n);
        if (r.echo_zone != 0 && r.echo_net != 0) {
            char echo[16];
            std::snprintf(echo, sizeof echo, "%d/%d", int(int16_t(r.echo_net)), int(int16_t(r.echo_node)));
            add_key(h, echo, n);
        }
    }
    dos::closefil(fd);
    return index_close(h) == 1;
}

bool build_secondary_index(void (*progress)(int count)) {
    if (!dos::filexist("rezevavo.dat")) return false;
    int16_t fd;
    if (dos::openfil("rezevavo.dat", dos::kRead, fd) != dos::kOk) return false;
    dos::SafeOutput out;
    if (out.open("rezevavo.idx") != dos::kOk) {
        dos::closefil(fd);
        return false;
    }
    std::vector<uint8_t> chunk;
    uint8_t rec[rezevavo::size];
    int count = 0;
    for (;;) {
        uint32_t got = 0;
        if (dos::readfil(fd, sizeof rec, rec, got) != dos::kOk || got < sizeof rec) break;
        ++count;
        if (progress) progress(count);
        rezevavo r = rezevavo::decode(rec);
        auto e = fidoidx_entry{r.zone, r.node, r.net}.bytes();
        chunk.insert(chunk.end(), e.begin(), e.end());
        if (chunk.size() >= 60000) {
            out.write(chunk.data(), chunk.size());
            chunk.clear();
        }
    }
    dos::closefil(fd);
    out.write(chunk.data(), chunk.size());
    return out.commit() == dos::kOk;
}

void action_secondary_index() {
    if (!dos::filexist("rezevavo.dat")) return;
    static Window* w = nullptr;
    w = win_open(9, 13, 3, 52, 15, 4, 2, 15, 4, "", 15, 4, "", 15, 4);
    build_secondary_index([](int count) {
        win_gotoxy(1, 0);
        win_printf(w, 0, "Indexing Record %d", count);
    });
    win_close(w);
    cursor_off();
}

}  // namespace tarn::edit
