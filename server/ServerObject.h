#pragma once
// The server object a connection creates in its handshake: it is bound to the catalogue
// current at that moment and answers records requests for the three providers from it,
// keeping this connection's position in each.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/AppServerLink.h"
#include "server/PacketCache.h"
#include "server/PacketStream.h"

namespace kodrun::server {

// What a records request may send at most, unless the server is told otherwise.
inline constexpr std::uint64_t kDefaultPacketLimit = std::uint64_t{16} << 30;  // 16 GiB

// Texts of the answers.
inline constexpr const char* kNoCatalogueText = "No catalogue has been imported";
inline constexpr const char* kCatalogueReplacedText = "The catalogue was replaced: connect again";

class ServerObject {
  public:
    // Binds the object to the catalogue current now (refreshing the cache first; a database
    // that cannot be read leaves it bound to the catalogue the cache holds).
    explicit ServerObject(PacketCache& cache, std::uint64_t packetLimit = kDefaultPacketLimit);

    struct Answer {
        std::unique_ptr<PacketStream> stream;  // set when the request succeeded
        ServedPacketPtr shared;  // the shared packet the stream sends as it is, if it does
        std::string error;       // the error text otherwise
    };
    // count -1: every record; 0: none; N: the next N records from this connection's
    // position. The reset option puts the position back first. Every answer is sent from
    // the catalogue's shared packets: a range of records is streamed out of them.
    // Fails with kNoCatalogueText while no catalogue had been imported at the handshake and
    // none has been since, and with kCatalogueReplacedText once the bound catalogue is
    // neither the current nor the previous one (or when one was imported after a handshake
    // that found none).
    Answer getRecords(const RecordsRequest& request);

    long long generation() const { return generation_; }

    // Whether the identifier (or, when it is empty, the name) of a handshake names this
    // server object; ASCII letter case is ignored.
    static bool Names(const std::string& guid, const std::string& name);

  private:
    PacketCache& cache_;
    std::uint64_t packetLimit_;
    long long generation_ = 0;
    std::array<std::uint64_t, 3> position_{};
};

}  // namespace kodrun::server
