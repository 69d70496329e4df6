#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "common/actionbox.h"
#include "dosserv/dosserv.h"
#include "formats/records.h"
#include "nodelist/btree.h"
#include "nodelist/nodelist.h"
#include "screen/video.h"
#include "screen/widgets.h"
#include "screen/window.h"
#include "util/text.h"

namespace tarn::edit {

namespace {

// Adds a key; upper: in capitals, as strfilt's kFiltUpper makes them.
void add_key(IndexHandle& h, std::string_view key, int32_t record, bool upper = false) {
    IndexEntry e;
    std::size_t n = std::min(key.size(), sizeof e.key - 1);
    if (upper) {
        for (std::size_t i = 0; i < n; ++i) e.key[i] = char(text::upper(uint8_t(key[i])));
    } else {
        std::memcpy(e.key, key.data(), n);
    }
    e.key[n] = '\0';
    e.record = record;
    index_add(e, h);
}

// Writes v in decimal (as %d does); returns the end.
char* put_decimal(char* p, int v) {
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    if (v < 0) *p++ = '-';
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

}  // namespace

bool build_primary_index(int16_t* failure, std::size_t resident_bytes) {
    int16_t status = 0;
    bool ok = false;
    if (dos::filexist("nodelist.dat")) {
        int16_t fd;
        status = dos::openfil("nodelist.dat", dos::kRead, fd);
        if (status == dos::kOk) {
            IndexHandle h;
            h.resident_limit = resident_bytes;
            // The old index stays until the new one is complete.
            index_create("NODELIST.BPL", h, true);
            // The records are read many at a time; a part record at the end
            // is not one.
            std::vector<uint8_t> buf(node_record::size * 256);
            std::size_t have = 0, next = 0;
            int32_t n = -1;
            try {
                for (;;) {
                    if (have - next < node_record::size) {
                        std::memmove(buf.data(), buf.data() + next, have - next);
                        have -= next;
                        next = 0;
                        uint32_t got = 0;
                        if (dos::readfil(fd, uint32_t(buf.size() - have), buf.data() + have, got) != dos::kOk) break;
                        have += got;
                        if (have < node_record::size) break;
                    }
                    const uint8_t* rec = buf.data() + next;
                    next += node_record::size;
                    ++n;
                    node_record r = node_record::decode(rec);
                    add_key(h, r.tove_address, n);
                    // A 26-character name has no terminator: the key is all 26.
                    add_key(h, r.name, n, true);
                    if (r.echo_zone != 0 && r.echo_net != 0) {
                        // net/node, each as a signed number
                        char echo[16];
                        char* end = put_decimal(echo, int16_t(r.echo_net));
                        *end++ = '/';
                        end = put_decimal(end, int16_t(r.echo_node));
                        add_key(h, std::string_view(echo, std::size_t(end - echo)), n);
                    }
                    if (h.status != 0) break;
                }
            } catch (const std::bad_alloc&) {
                if (h.status == 0) h.status = kErrNoMemory;
            }
            dos::closefil(fd);
            // Closing gives the cache back and, after a failure, removes the
            // temporary file.
            ok = index_close(h) == 1;
            if (!ok) status = h.status ? h.status : dos::kErrWriteFault;
        }
    }
    if (failure) *failure = ok ? 0 : status;
    return ok;
}

bool build_secondary_index(const std::function<void(int count)>& progress, int16_t* failure) {
    int16_t status = 0;
    bool ok = false;
    int16_t fd;
    if (dos::filexist("rezevavo.dat") && (status = dos::openfil("rezevavo.dat", dos::kRead, fd)) == dos::kOk) {
        dos::BufferedOutput out;
        out.open("rezevavo.idx");
        uint8_t rec[rezevavo::size];
        int count = 0;
        while (out.status() == dos::kOk) {
            uint32_t got = 0;
            if (dos::readfil(fd, sizeof rec, rec, got) != dos::kOk || got < sizeof rec) break;
            ++count;
            if (progress) progress(count);
            rezevavo r = rezevavo::decode(rec);
            auto e = fidoidx_entry{r.zone, r.node, r.net}.bytes();
            out.put(e.data(), e.size());
        }
        dos::closefil(fd);
        status = out.commit();
        ok = status == dos::kOk;
    }
    if (failure) *failure = ok ? 0 : status;
    return ok;
}

namespace {

// Tells that an index could not be made; the old one is kept.
void tell_failure(const char* file, int16_t status) {
    char what[40], why[40];
    std::snprintf(what, sizeof what, " %s not written:", file);
    if (status == kErrNoMemory)
        std::snprintf(why, sizeof why, " not enough memory;");
    else
        std::snprintf(why, sizeof why, " DOS error %d;", int(status));
    const char* const lines[] = {what, why, " the old index is kept."};
    msgbox(1, 8, 24, -2, 15, 4, 0, 7, lines, 3);
    cursor_off();
}

}  // namespace

void action_primary_index() {
    if (!dos::filexist("nodelist.dat")) return;
    int16_t status = 0;
    if (!build_primary_index(&status)) tell_failure("NODELIST.BPL", status);
}

void action_secondary_index() {
    if (!dos::filexist("rezevavo.dat")) return;
    Window* w = open_action_box();
    int16_t status = 0;
    bool ok = build_secondary_index(
        [w](int count) {
            win_gotoxy(1, 0);
            win_printf(w, 0, "Indexing Record %d", count);
        },
        &status);
    win_close(w);
    cursor_off();
    if (!ok) tell_failure("rezevavo.idx", status);
}

}  // namespace tarn::edit
