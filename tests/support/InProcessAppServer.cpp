/*
 * Serves record sets from memory. Each provider is kept by name as the encoded bytes of its packet
 * together with the decoded packet, and getRecords() answers either with the stored bytes or with
 * a shorter packet built by FirstRecords(). connect() has to succeed before getRecords() will
 * answer. The two failure texts stay in force until they are set to empty. Attached clients are
 * plain pointers that are not owned, so a client must detach before it is destroyed.
 */
#include "tests/support/InProcessAppServer.h"

#include <algorithm>

#include "util/Error.h"

namespace kodrun {

namespace {

// Rebuilds the packet with the same fields and options, copying cell by cell. Null cells are
// skipped without calling a setter, so the copy relies on the builder for what an unset field
// holds.
Packet FirstRecords(const Packet& packet, std::size_t count) {
    PacketBuilder builder(packet.fields(), packet.options());
    const std::size_t n = std::min(count, packet.recordCount());
    for (std::size_t r = 0; r < n; ++r) {
        builder.beginRecord();
        for (std::size_t f = 0; f < packet.fields().size(); ++f) {
            if (packet.isNull(r, f))
                continue;
            switch (packet.fields()[f].kind) {
                case FieldKind::Float:
                    builder.setFloat(f, packet.floatValue(r, f));
                    break;
                case FieldKind::Date:
                    builder.setDate(f, packet.dateValue(r, f));
                    break;
                case FieldKind::String:
                case FieldKind::Memo:
                    builder.setText(f, packet.textValue(r, f));
                    break;
            }
        }
        builder.endRecord();
    }
    return builder.finish();
}

}  // namespace

InProcessAppServer::~InProcessAppServer() {
    disconnect();
}

// The packet is encoded and then decoded again, so shortened answers are built from what the
// served bytes say and not from the caller's object.
void InProcessAppServer::addProvider(const std::string& name, const Packet& packet) {
    removeProvider(name);
    Provider p;
    p.name = name;
    p.bytes = EncodePacket(packet, PacketForm::Binary);
    p.packet = Packet::decode(p.bytes);
    providers_.push_back(std::move(p));
}

// The bytes are not decoded here, so a damaged packet is accepted without an error and reaches the
// client as it is.
void InProcessAppServer::addProviderBytes(const std::string& name, std::string bytes) {
    removeProvider(name);
    Provider p;
    p.name = name;
    p.bytes = std::move(bytes);
    p.raw = true;
    providers_.push_back(std::move(p));
}

void InProcessAppServer::removeProvider(const std::string& name) {
    providers_.erase(std::remove_if(providers_.begin(), providers_.end(),
                                    [&](const Provider& p) { return p.name == name; }),
                     providers_.end());
}

void InProcessAppServer::failConnectWith(std::string text) {
    connectError_ = std::move(text);
}

void InProcessAppServer::failRequestsWith(std::string text) {
    requestError_ = std::move(text);
}

void InProcessAppServer::disconnect() {
    connected_ = false;
    // The list is taken out before the calls because a client may call detach() or attach() from
    // providerLinkDropped(), which would otherwise change the vector being walked.
    const std::vector<ProviderClient*> clients = std::move(attached_);
    attached_.clear();
    for (ProviderClient* c : clients)
        c->providerLinkDropped();
}

bool InProcessAppServer::connected() const {
    return connected_;
}

void InProcessAppServer::connect() {
    // Counted before the failure check, so refused attempts count too.
    ++connectCalls_;
    if (!connectError_.empty())
        throw Error(connectError_);
    connected_ = true;
}

InProcessAppServer::Provider* InProcessAppServer::find(const std::string& name) {
    for (Provider& p : providers_) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

std::string InProcessAppServer::getRecords(const RecordsRequest& request) {
    // Recorded before the checks, so requests that end in an Error also show up in the counts.
    requests_.push_back(request);
    if (!connected_)
        throw Error("Connection is not open");
    if (!requestError_.empty())
        throw Error(requestError_);
    Provider* p = find(request.provider);
    if (!p)
        throw Error("Provider not found: " + request.provider);
    // With 5 records, a count of -1, 5 or 9 gets the stored bytes, 2 gets a new packet of two
    // records, and 0 one without records.
    if (p->raw || request.count < 0 ||
        static_cast<std::size_t>(request.count) >= p->packet.recordCount())
        return p->bytes;
    return EncodePacket(FirstRecords(p->packet, static_cast<std::size_t>(request.count)),
                        PacketForm::Binary);
}

void InProcessAppServer::attach(ProviderClient* client) {
    // A second attach of the same client is ignored, so a disconnect notifies it once.
    if (std::find(attached_.begin(), attached_.end(), client) == attached_.end())
        attached_.push_back(client);
}

void InProcessAppServer::detach(ProviderClient* client) {
    attached_.erase(std::remove(attached_.begin(), attached_.end(), client), attached_.end());
}

int InProcessAppServer::requestCount(const std::string& provider) const {
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(),
                      [&](const RecordsRequest& r) { return r.provider == provider; }));
}

int InProcessAppServer::recordsRequestCount(const std::string& provider) const {
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(),
                      [&](const RecordsRequest& r) { return r.provider == provider && !r.reset; }));
}

int InProcessAppServer::resetRequestCount(const std::string& provider) const {
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(),
                      [&](const RecordsRequest& r) { return r.provider == provider && r.reset; }));
}

}  // namespace kodrun
