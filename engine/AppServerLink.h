#pragma once
// What a record set needs of a connection to the application server. The socket connection
// implements it; tests use an in-process provider.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Packet.h"

namespace kodrun {

struct RecordsRequest {
    std::string provider;          // "DataSetProviderTop", ...
    int count = -1;                // -1: all records
    bool fieldDefinitions = true;  // the packet carries field definitions
    bool reset = false;            // reset the provider (the request sent when a set closes)
};

// How far a records request has come: the bytes of its packet received so far of the size the
// server announced (0 until it has announced one). `request` numbers the requests of a link,
// so that a waiter tells one fetch from the next.
struct LinkProgress {
    std::uint64_t request = 0;
    std::string provider;
    std::uint64_t received = 0;
    std::uint64_t total = 0;
};
// Called on the caller's thread, again and again, while it waits for a connect or a records
// request of a link that works in a thread of its own (for example to let window messages run
// and show the progress). It may call cancel(), never another method of the link.
using LinkWaitHook = std::function<void(const LinkProgress&)>;

// A record set that holds a link to a provider of this connection.
class ProviderClient {
  public:
    virtual ~ProviderClient() = default;
    // The connection was closed (a disconnect or a dropped socket): drop the provider link,
    // keep the data.
    virtual void providerLinkDropped() = 0;
};

class AppServerLink {
  public:
    virtual ~AppServerLink() = default;
    // The host to connect to, used as given (not trimmed); takes effect at the next connect.
    virtual void setHost(std::string host) = 0;
    virtual const std::string& host() const = 0;
    virtual bool connected() const = 0;
    // Connects to the host the connection holds at this moment. Raises the connection's
    // error (kodrun::Error with its text).
    virtual void connect() = 0;
    // Every attached provider client drops its link, the server object is released and the
    // connection closed. Nothing when not connected.
    virtual void disconnect() = 0;
    // One records request; returns one packet in the record-set file format. Raises the
    // server's error text, or the connection's own error.
    virtual std::string getRecords(const RecordsRequest& request) = 0;
    // The same request decoded as a packet (PacketError when it is not a valid one); an empty
    // answer gives an empty Packet. A link may hand its received bytes over without a copy.
    virtual Packet getPacket(const RecordsRequest& request) {
        std::string bytes = getRecords(request);
        return bytes.empty() ? Packet() : Packet::decode(std::move(bytes));
    }
    // The hook the link calls while the caller waits (none: the caller just blocks).
    virtual void setWaitHook(LinkWaitHook hook) { (void)hook; }
    // Ends the connect or records request under way, if any, as a dropped connection ends it;
    // nothing otherwise. Safe to call from the wait hook and from any thread.
    virtual void cancel() {}
    virtual void attach(ProviderClient* client) = 0;
    virtual void detach(ProviderClient* client) = 0;
};

}  // namespace kodrun
