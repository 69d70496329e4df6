// The two nodelists of the system folder as the mail programs look systems
// up in them: nodelist.dat (TOVE systems and FidoNet systems taken over into
// it) and the compiled FidoNet nodelist rezevavo.dat / rezevavo.idx. Each
// file is read once, on the first look-up; every look-up gives what a linear
// search of the files gives (the first match in file order).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/records.h"

namespace tarn::store {

// A FidoNet net and node.
struct NetNode {
    uint16_t net = 0, node = 0;
};

// Where mail for a FidoNet net/node goes: the TOVE address of that system
// and whether it takes its mail in FidoNet packets (a "FidoNet system": its
// Non-TOVE Mailer flag is set in nodelist.dat, or it is listed only in the
// FidoNet nodelist). zone is the zone its record names (0 when none does).
struct Destination {
    bool found = false;
    std::string address;
    bool fido_mailer = false;
    int zone = 0;
};

class Nodelists {
public:
    // system_prefix followed by a file name is that file of the system
    // folder ("/srv/tarn\\" or "").
    explicit Nodelists(std::string system_prefix) : prefix_(std::move(system_prefix)) {}

    // The export decision: the first nodelist.dat record whose echo address
    // is net/node, else the FidoNet index entry of net/node (its record's
    // phone text as the address; always a FidoNet system).
    Destination find_TOVE(int net, int node);
    // The FidoNet address of a TOVE sender: the first nodelist.dat record
    // whose TOVE address begins with it (ignoring case), else the first
    // FidoNet record whose phone text equals it over 15 characters; 0/0
    // when neither list knows it.
    NetNode find_FIDO(const std::string& orig_addr);
    // The FidoNet zone:net/node of a TOVE destination address: the first
    // nodelist.dat record whose TOVE address equals it (ignoring case),
    // else the first FidoNet record whose phone text does. False when
    // neither list knows it.
    bool address_of(const std::string& tove_address, int& zone, NetNode& nn);

    // False when a nodelist is there but cannot be read: its look-ups would
    // say "unknown" for systems it lists. trouble says which and why.
    bool readable();
    const std::string& trouble() const { return trouble_; }

private:
    void load();
    std::string file(const char* name) const { return prefix_ + name; }

    std::string prefix_;
    bool loaded_ = false;
    std::string trouble_;
    std::vector<node_record> tove_nodes_;
    // The TOVE addresses in capitals with their records' places, in byte
    // order: those beginning with a text lie together (made at the first
    // find_FIDO).
    std::vector<std::pair<std::string, std::size_t>> tove_sorted_;
    bool tove_sorted_made_ = false;
    std::map<std::pair<int, int>, std::size_t> tove_by_address_;
    std::map<std::pair<int, int>, std::size_t> fido_index_;  // (net, node) -> entry
    std::string fido_records_;                               // rezevavo.dat
    bool have_fido_index_ = false;
    std::unordered_map<std::string, std::size_t> fido_by_phone_;
};

}  // namespace tarn::store
