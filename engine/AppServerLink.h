#pragma once
// What a record set needs of a connection to the application server. The socket connection
// implements it; tests use an in-process provider.
#include <string>

namespace kodrun {

struct RecordsRequest {
    std::string provider;          // "DataSetProviderTop", ...
    int count = -1;                // -1: all records
    bool fieldDefinitions = true;  // the packet carries field definitions
    bool reset = false;            // reset the provider (the request sent when a set closes)
};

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
    virtual void attach(ProviderClient* client) = 0;
    virtual void detach(ProviderClient* client) = 0;
};

}  // namespace kodrun
