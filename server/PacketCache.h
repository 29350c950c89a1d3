#pragma once
// The packets the server sends, built from the database once per catalogue state and shared
// by every connection: a connection holds a reference to the bytes it is sending, so memory
// does not grow with the number of clients. A change committed to the database by another
// process (an import) is noticed at the next request and all three packets are rebuilt from
// one read transaction; connections still sending the old bytes keep them until done.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "server/CatalogueDb.h"
#include "server/ServedPacket.h"

namespace kodrun::server {

class PacketCache {
  public:
    explicit PacketCache(CatalogueDb& db);

    // Rebuilds the packets when the database has changed since they were built (or when
    // they were never built). Raises Error when the database cannot be read.
    void refresh();
    ServedPacketPtr all(CatalogueTable table) const;   // every record
    ServedPacketPtr none(CatalogueTable table) const;  // the field definitions, no records
    std::uint64_t recordCount(CatalogueTable table) const;
    // The records [offset, offset + count) as a packet of their own, built now, not kept.
    ServedPacketPtr part(CatalogueTable table, std::uint64_t offset, std::uint32_t count);

  private:
    ServedPacketPtr Serve(CatalogueTable table, long long offset, long long limit);

    CatalogueDb& db_;
    bool built_ = false;
    long long version_ = 0;
    std::array<ServedPacketPtr, 3> all_;
    std::array<ServedPacketPtr, 3> none_;
};

}  // namespace kodrun::server
