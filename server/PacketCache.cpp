/*
 * Rebuilds the served catalogue when the database's data version has moved and its generation
 * number differs from the one held. Both sets of packets are built into a fresh object inside one
 * read transaction, and the members are replaced only after that succeeds. Lookups then compare
 * generation numbers against the two catalogues held.
 */
#include "server/PacketCache.h"

#include <chrono>

#include "server/ServerLog.h"

namespace kodrun::server {

PacketCache::PacketCache(CatalogueDb& db) : db_(db) {}

void PacketCache::refresh() {
    // Read before the transaction: a commit landing between the two makes the next call check
    // again, at worst finding the same generation, rather than being missed.
    const long long version = db_.dataVersion();
    if (checked_ && version == version_) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    auto built = std::make_shared<ServedCatalogue>();
    bool changed = false;
    db_.inReadTransaction([&] {
        built->generation = db_.generation();
        changed = built->generation != generation_;
        // A commit that left the generation alone costs no packet building.
        if (!changed || built->generation == 0) {
            return;
        }
        for (CatalogueTable id : kCatalogueTables) {
            const auto i = static_cast<std::size_t>(id);
            built->all[i] = std::make_shared<ServedPacket>(db_.readTableBinary(id, 0, -1));
            built->none[i] = std::make_shared<ServedPacket>(db_.readTableBinary(id, 0, 0));
        }
    });
    // Reached only if the transaction did not throw, so a failed read is tried again at the next
    // call.
    version_ = version;
    checked_ = true;
    if (!changed) {
        return;
    }
    generation_ = built->generation;
    if (generation_ == 0) {
        // The file was made anew under the server's feet: nothing is served from it.
        previous_.reset();
        current_.reset();
        LogLine("no catalogue has been imported into " + db_.path());
        return;
    }
    // With 4 current and 3 previous, importing 5 leaves 5 and 4; streams still holding packets of
    // 3 keep them alive.
    previous_ = std::move(current_);
    current_ = std::move(built);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    const auto& all = current_->all;
    LogLine("catalogue " + std::to_string(generation_) + " loaded from " + db_.path() + ": " +
            std::to_string(all[0]->recordCount) + " topics, " +
            std::to_string(all[1]->recordCount) + " groups, " +
            std::to_string(all[2]->recordCount) + " functions (" +
            std::to_string(all[0]->size + all[1]->size + all[2]->size) + " bytes) in " +
            std::to_string(ms) + " ms");
}

long long PacketCache::currentGeneration() const {
    return generation_;
}

ServedCataloguePtr PacketCache::find(long long generation) const {
    if (current_ != nullptr && current_->generation == generation) {
        return current_;
    }
    if (previous_ != nullptr && previous_->generation == generation) {
        return previous_;
    }
    return nullptr;
}

}  // namespace kodrun::server
