/*
 * Serves one connection's records requests from the catalogue generation fixed at construction. A
 * request refreshes the cache, looks that generation up again, then chooses between a shared
 * packet and a streamed range. The size limit is checked before the position advances, so a
 * refused packet skips no records. Positions are kept per provider, indexed by the table id.
 */
#include "server/ServerObject.h"

#include <algorithm>

#include "server/AsciiCaseBlind.h"
#include "util/Error.h"
#include "wire/WireProtocol.h"

namespace kodrun::server {

ServerObject::ServerObject(PacketCache& cache, std::uint64_t packetLimit)
    : cache_(cache), packetLimit_(packetLimit) {
    try {
        cache_.refresh();
    } catch (const Error&) {
        // Served from what the cache holds; the request that follows reports the fault.
    }
    generation_ = cache_.currentGeneration();
}

bool ServerObject::Names(const std::string& guid, const std::string& name) {
    // A non-empty guid decides alone: if it does not match, the name is not tried.
    if (!guid.empty()) {
        return EqualsAsciiCaseBlind(guid, wire::kServerGuid);
    }
    return EqualsAsciiCaseBlind(name, wire::kServerName);
}

ServerObject::Answer ServerObject::getRecords(const RecordsRequest& request) {
    Answer answer;
    const CatalogueTableInfo* info = TableForProvider(request.provider);
    if (info == nullptr) {
        answer.error = "Provider '" + request.provider + "' is not offered by this server";
        return answer;
    }
    const auto i = static_cast<std::size_t>(info->id);
    try {
        cache_.refresh();
    } catch (const Error& e) {
        answer.error = e.what();
        return answer;
    }
    // Generation 0 means that nothing was bound. The object never rebinds, so a catalogue imported
    // later is reported as replaced.
    if (generation_ == 0) {
        answer.error = cache_.currentGeneration() == 0 ? kNoCatalogueText : kCatalogueReplacedText;
        return answer;
    }
    const ServedCataloguePtr catalogue = cache_.find(generation_);
    if (catalogue == nullptr) {
        answer.error = kCatalogueReplacedText;
        return answer;
    }
    // Takes effect even if the packet is then refused for its size.
    if (request.reset) {
        position_[i] = 0;
    }
    const ServedPacketPtr& all = catalogue->allOf(info->id);
    if (request.count < 0) {
        answer.shared = all;
    } else if (request.count == 0) {
        answer.shared = catalogue->noneOf(info->id);
    } else {
        // The clamp keeps the subtraction below from wrapping round. With 10 records and position
        // 4, from is 4 and left is 6.
        const std::uint64_t from = std::min<std::uint64_t>(position_[i], all->recordCount);
        const std::uint64_t left = all->recordCount - from;
        const auto count = static_cast<std::uint64_t>(request.count);
        if (from == 0 && count >= left) {
            answer.shared = all;  // the whole set: the very bytes every client gets
        } else if (left == 0) {
            answer.shared = catalogue->noneOf(info->id);
        } else {
            answer.stream = StreamRecordRange(all, from, count);
        }
    }
    if (answer.shared != nullptr) {
        answer.stream = StreamWholePacket(answer.shared);
    }
    // A size equal to the limit still passes.
    if (answer.stream->size() > packetLimit_) {
        answer.error = "The packet of " + request.provider + " (" +
                       std::to_string(answer.stream->size()) +
                       " bytes) is larger than this server's limit of " +
                       std::to_string(packetLimit_) + " bytes";
        answer.stream.reset();
        answer.shared.reset();
        return answer;
    }
    if (request.count < 0) {
        position_[i] = all->recordCount;
    } else if (request.count > 0) {
        // Adds what the stream holds, since request.count may exceed what was left. A count of 0
        // leaves the position alone.
        position_[i] =
            std::min<std::uint64_t>(position_[i], all->recordCount) + answer.stream->recordCount();
    }
    return answer;
}

}  // namespace kodrun::server
