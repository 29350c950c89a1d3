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
    virtual bool connected() const = 0;
    // Connects to the host the connection holds at this moment. Raises the connection's
    // error (kodrun::Error with its text).
    virtual void connect() = 0;
    // One records request; returns one packet in the record-set file format. Raises the
    // server's error text, or the connection's own error.
    virtual std::string getRecords(const RecordsRequest& request) = 0;
    virtual void attach(ProviderClient* client) = 0;
    virtual void detach(ProviderClient* client) = 0;
};

}  // namespace kodrun
