#pragma once
// How long the server waits for a peer, in milliseconds.
#include "wire/WireProtocol.h"

namespace kodrun::server {

struct ServerTimeouts {
    int handshakeMs = wire::kHandshakeTimeoutMs;        // accept -> Hello complete
    int partialFrameMs = wire::kPartialFrameTimeoutMs;  // a frame begun and not finished
    int stalledReplyMs = wire::kStalledReplyTimeoutMs;  // an answer of which no byte is taken
};

}  // namespace kodrun::server
