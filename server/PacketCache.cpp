/*
 * Keeps two ready-made packets per catalogue table, one with every record and one with none, and
 * hands them out as shared pointers. refresh() compares the database's version with the one last
 * built from and replaces both sets when it differs. It must have succeeded once before
 * recordCount(), which dereferences the stored packet.
 */
#include "server/PacketCache.h"

#include <chrono>

#include "server/ServerLog.h"

namespace kodrun::server {

PacketCache::PacketCache(CatalogueDb& db) : db_(db) {}

ServedPacketPtr PacketCache::Serve(CatalogueTable table, long long offset, long long limit) {
    return std::make_shared<ServedPacket>(db_.readTableBinary(table, offset, limit));
}

void PacketCache::refresh() {
    // The version is read before the tables. A commit landing in between leaves an older number
    // stored, which costs one more rebuild, whereas reading it afterwards could hide that change.
    const long long version = db_.dataVersion();
    if (built_ && version == version_) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    // Building into locals means that an exception leaves the old packets and version_ in place,
    // so the next call tries again.
    std::array<ServedPacketPtr, 3> all;
    std::array<ServedPacketPtr, 3> none;
    db_.inReadTransaction([&] {
        for (CatalogueTable id : kCatalogueTables) {
            const auto i = static_cast<std::size_t>(id);
            all[i] = Serve(id, 0, -1);
            none[i] = Serve(id, 0, 0);
        }
    });
    all_ = std::move(all);
    none_ = std::move(none);
    version_ = version;
    built_ = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    LogLine("catalogue loaded from " + db_.path() + ": " + std::to_string(all_[0]->recordCount) +
            " topics, " + std::to_string(all_[1]->recordCount) + " groups, " +
            std::to_string(all_[2]->recordCount) + " functions (" +
            std::to_string(all_[0]->size + all_[1]->size + all_[2]->size) + " bytes) in " +
            std::to_string(ms) + " ms");
}

ServedPacketPtr PacketCache::all(CatalogueTable table) const {
    return all_[static_cast<std::size_t>(table)];
}

ServedPacketPtr PacketCache::none(CatalogueTable table) const {
    return none_[static_cast<std::size_t>(table)];
}

std::uint64_t PacketCache::recordCount(CatalogueTable table) const {
    return all_[static_cast<std::size_t>(table)]->recordCount;
}

ServedPacketPtr PacketCache::part(CatalogueTable table, std::uint64_t offset, std::uint32_t count) {
    return Serve(table, static_cast<long long>(offset), count);
}

}  // namespace kodrun::server
