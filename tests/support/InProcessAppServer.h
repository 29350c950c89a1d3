#pragma once
// An application server inside the test process: serves named providers from packets, records
// every request, and can be told to fail. Tests link library kodrun_test_support.
#include <string>
#include <vector>

#include "engine/AppServerLink.h"
#include "engine/Packet.h"

namespace kodrun {

class InProcessAppServer : public AppServerLink {
  public:
    InProcessAppServer() = default;
    // Drops the links of the attached record sets, as a closing connection does.
    ~InProcessAppServer() override;
    InProcessAppServer(const InProcessAppServer&) = delete;
    InProcessAppServer& operator=(const InProcessAppServer&) = delete;

    // Serves the packet (in the binary form) under the name; replaces an earlier one.
    void addProvider(const std::string& name, const Packet& packet);
    // Serves these bytes as they are (a damaged packet, say) for any count.
    void addProviderBytes(const std::string& name, std::string bytes);
    void removeProvider(const std::string& name);

    // connect() raises Error(text) while the text is not empty.
    void failConnectWith(std::string text);
    // getRecords() raises Error(text) while the text is not empty.
    void failRequestsWith(std::string text);

    // Drops the connection: every attached set's provider link is dropped.
    void disconnect() override;
    void setHost(std::string host) override { host_ = std::move(host); }
    const std::string& host() const override { return host_; }

    bool connected() const override;
    void connect() override;
    // count -1: all records; n >= 0: the first n. Unknown provider: Error.
    std::string getRecords(const RecordsRequest& request) override;
    void attach(ProviderClient* client) override;
    void detach(ProviderClient* client) override;

    // What happened.
    int connectCalls() const { return connectCalls_; }
    const std::vector<RecordsRequest>& requests() const { return requests_; }
    // Requests to one provider: all of them, those without the reset option, and those with it.
    int requestCount(const std::string& provider) const;
    int recordsRequestCount(const std::string& provider) const;
    int resetRequestCount(const std::string& provider) const;
    const std::vector<ProviderClient*>& attached() const { return attached_; }
    void clearRequests() { requests_.clear(); }

  private:
    struct Provider {
        std::string name;
        std::string bytes;  // the whole packet as served for count -1
        Packet packet;      // empty for providers given as bytes
        bool raw = false;
    };
    Provider* find(const std::string& name);

    std::vector<Provider> providers_;
    std::vector<RecordsRequest> requests_;
    std::vector<ProviderClient*> attached_;
    std::string connectError_;
    std::string requestError_;
    std::string host_;
    bool connected_ = false;
    int connectCalls_ = 0;
};

}  // namespace kodrun
