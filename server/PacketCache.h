#pragma once
// The catalogues the server sends, built from the database once per import and shared by
// every connection. A connection is bound at its handshake to the catalogue then current
// and is served that one whatever imports happen meanwhile. The cache keeps the current
// catalogue and the one before it; a connection bound to an older one is told to connect
// again. A records request holds a reference to the packet it is sending, so its bytes
// outlive a replacement until they are sent, and memory does not grow with the clients.
//
// A change committed by another process (an import) is noticed at the next refresh()
// (PRAGMA data_version), which the server calls at each handshake and each request; the
// three packets of the new catalogue are built from one read transaction.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "server/CatalogueDb.h"
#include "server/ServedPacket.h"

namespace kodrun::server {

// One imported catalogue as it is served.
struct ServedCatalogue {
    long long generation = 0;
    std::array<ServedPacketPtr, 3> all;   // every record
    std::array<ServedPacketPtr, 3> none;  // the field definitions, no records

    const ServedPacketPtr& allOf(CatalogueTable t) const {
        return all[static_cast<std::size_t>(t)];
    }
    const ServedPacketPtr& noneOf(CatalogueTable t) const {
        return none[static_cast<std::size_t>(t)];
    }
};
using ServedCataloguePtr = std::shared_ptr<const ServedCatalogue>;

class PacketCache {
  public:
    explicit PacketCache(CatalogueDb& db);

    // Builds the catalogue of a newer import, if there is one (the current one becomes the
    // previous one, the previous one is let go). Raises Error when the database cannot be
    // read; the catalogues held stay as they were.
    void refresh();
    // The generation of the current catalogue; 0 while none has been imported.
    long long currentGeneration() const;
    // The catalogue of `generation` while it is the current or the previous one; else null.
    ServedCataloguePtr find(long long generation) const;

  private:
    CatalogueDb& db_;
    bool checked_ = false;
    long long version_ = 0;  // PRAGMA data_version at the last check
    long long generation_ = 0;
    ServedCataloguePtr current_;
    ServedCataloguePtr previous_;
};

}  // namespace kodrun::server
