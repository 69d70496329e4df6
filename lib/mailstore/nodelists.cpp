#include "mailstore/nodelists.h"

#include <algorithm>

#include "dosserv/dosserv.h"
#include "formats/image.h"
#include "util/text.h"

namespace tarn::store {

namespace {

// Phone texts are compared over at most this many characters.
constexpr std::size_t kPhoneCompare = 15;

std::string upper15(std::string_view s) {
    return text::uppered(s.substr(0, std::min(s.size(), kPhoneCompare)));
}

}  // namespace

void Nodelists::load() {
    if (loaded_) return;
    loaded_ = true;
    // Only a file that is not there is taken as empty; one that cannot be
    // read is trouble, and the caller must not take its systems as unknown.
    auto read = [&](const char* name, std::string& into) {
        int16_t st = dos::readall(file(name).c_str(), into);
        if (st == dos::kOk) return true;
        into.clear();
        if (st != dos::kErrFileNotFound && st != dos::kErrPathNotFound && trouble_.empty())
            trouble_ = "cannot read " + file(name) + " (DOS error " + std::to_string(st) + ")";
        return false;
    };
    std::string data;
    if (read("nodelist.dat", data)) {
        for (std::size_t k = 0; k < records_in<node_record>(data); ++k) {
            tove_nodes_.push_back(record_at<node_record>(data, k));
            const node_record& r = tove_nodes_.back();
            tove_by_address_.emplace(std::make_pair(int(r.echo_net), int(r.echo_node)),
                                     tove_nodes_.size() - 1);
        }
    }
    std::string idx;
    if (read("rezevavo.idx", idx)) {
        have_fido_index_ = true;
        for (std::size_t k = 0; k < records_in<fidoidx_entry>(idx); ++k) {
            auto e = record_at<fidoidx_entry>(idx, k);
            fido_index_.emplace(std::make_pair(int(uint16_t(e.net)), int(uint16_t(e.node))), k);
        }
    }
    if (read("rezevavo.dat", fido_records_)) {
        for (std::size_t k = 0; k < records_in<rezevavo>(fido_records_); ++k)
            fido_by_phone_.emplace(upper15(record_at<rezevavo>(fido_records_, k).phone), k);
    }
}

bool Nodelists::readable() {
    load();
    return trouble_.empty();
}

Destination Nodelists::find_TOVE(int net, int node) {
    load();
    Destination d;
    auto it = tove_by_address_.find({net & 0xFFFF, node & 0xFFFF});
    if (it != tove_by_address_.end()) {
        const node_record& r = tove_nodes_[it->second];
        d.found = true;
        d.address = r.tove_address;
        d.fido_mailer = r.non_tove != 0;
        d.zone = r.echo_zone;
        return d;
    }
    if (!have_fido_index_) return d;
    auto f = fido_index_.find({net & 0xFFFF, node & 0xFFFF});
    if (f == fido_index_.end()) return d;
    std::size_t k = f->second;
    // An index entry beyond the records (an interrupted compile) gives an
    // empty record, as a short read of a zeroed record would.
    rezevavo rec;
    if (k < records_in<rezevavo>(fido_records_)) rec = record_at<rezevavo>(fido_records_, k);
    d.found = true;
    d.address = rec.phone;
    d.fido_mailer = true;
    d.zone = rec.zone;
    return d;
}

NetNode Nodelists::find_FIDO(const std::string& orig) {
    load();
    if (!tove_sorted_made_) {
        tove_sorted_made_ = true;
        tove_sorted_.reserve(tove_nodes_.size());
        for (std::size_t k = 0; k < tove_nodes_.size(); ++k)
            tove_sorted_.emplace_back(text::uppered(tove_nodes_[k].tove_address), k);
        std::sort(tove_sorted_.begin(), tove_sorted_.end());
    }
    // The first record whose address begins with orig in any letter case.
    std::string key = text::uppered(orig);
    std::size_t first = tove_nodes_.size();
    for (auto at = std::lower_bound(tove_sorted_.begin(), tove_sorted_.end(), key,
                                    [](const auto& e, const std::string& k) { return e.first < k; });
         at != tove_sorted_.end() && at->first.compare(0, key.size(), key) == 0; ++at)
        first = std::min(first, at->second);
    if (first < tove_nodes_.size()) return {tove_nodes_[first].echo_net, tove_nodes_[first].echo_node};
    auto it = fido_by_phone_.find(upper15(orig));
    if (it != fido_by_phone_.end()) {
        auto rec = record_at<rezevavo>(fido_records_, it->second);
        return {uint16_t(rec.net), uint16_t(rec.node)};
    }
    return {};
}

bool Nodelists::address_of(const std::string& address, int& zone, NetNode& nn) {
    load();
    for (const node_record& r : tove_nodes_)
        if (text::equal_blind(r.tove_address, address)) {
            zone = r.echo_zone;
            nn = {r.echo_net, r.echo_node};
            return true;
        }
    auto it = fido_by_phone_.find(upper15(address));
    if (it == fido_by_phone_.end() || address.size() > kPhoneCompare) return false;
    auto rec = record_at<rezevavo>(fido_records_, it->second);
    zone = rec.zone;
    nn = {uint16_t(rec.net), uint16_t(rec.node)};
    return true;
}

}  // namespace tarn::store
