#pragma once
// The server object a connection creates in its handshake: it answers records requests for
// the three providers, keeping this connection's position in each.
#include <array>
#include <cstdint>
#include <string>

#include "engine/AppServerLink.h"
#include "server/PacketCache.h"

namespace kodrun::server {

class ServerObject {
  public:
    explicit ServerObject(PacketCache& cache);

    struct Answer {
        ServedPacketPtr packet;  // set when the request succeeded
        std::string error;       // the error text otherwise
    };
    // count -1: every record (the shared packet); 0: none; N: the next N records from this
    // connection's position. The reset option puts the position back first.
    Answer getRecords(const RecordsRequest& request);

    // Whether the identifier (or, when it is empty, the name) of a handshake names this
    // server object; ASCII letter case is ignored.
    static bool Names(const std::string& guid, const std::string& name);

  private:
    PacketCache& cache_;
    std::array<std::uint64_t, 3> position_{};
};

}  // namespace kodrun::server
