#include "server/ServerObject.h"

#include <algorithm>

#include "server/AsciiCaseBlind.h"
#include "util/Error.h"
#include "wire/WireProtocol.h"

namespace kodrun::server {

ServerObject::ServerObject(PacketCache& cache) : cache_(cache) {}

bool ServerObject::Names(const std::string& guid, const std::string& name) {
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
        if (request.reset) {
            position_[i] = 0;
        }
        if (request.count < 0) {
            answer.packet = cache_.all(info->id);
            position_[i] = answer.packet->recordCount;
        } else if (request.count == 0) {
            answer.packet = cache_.none(info->id);
        } else {
            const std::uint64_t total = cache_.recordCount(info->id);
            const std::uint64_t from = std::min(position_[i], total);
            answer.packet = cache_.part(info->id, from, static_cast<std::uint32_t>(request.count));
            position_[i] = from + answer.packet->recordCount;
        }
    } catch (const Error& e) {
        answer.packet.reset();
        answer.error = e.what();
    }
    return answer;
}

}  // namespace kodrun::server
