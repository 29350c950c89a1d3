#pragma once
// The socket server: listening sockets (IPv4 and IPv6 bound separately), one
// ServerConnection per client, all driven by one epoll loop on the calling thread. The loop
// ends on SIGTERM, SIGINT or SIGHUP, which the caller must have blocked (they arrive
// through a signalfd); every connection is then closed and run() returns.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/PacketCache.h"
#include "server/ServerConnection.h"
#include "server/ServerObject.h"
#include "server/ServerTimeouts.h"

namespace kodrun::server {

class AppServer {
  public:
    // `packetLimit`: the largest packet a records request is answered with.
    AppServer(PacketCache& cache, const ServerTimeouts& timeouts,
              std::uint64_t packetLimit = kDefaultPacketLimit);
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // Binds and listens on every address of each entry of `addresses` (all IPv4 and all
    // IPv6 addresses when the list is empty) on `port`; port 0 lets the system choose one
    // free port, the same for every socket. Raises Error.
    void listen(const std::vector<std::string>& addresses, std::uint16_t port);
    std::uint16_t port() const { return port_; }
    // The signals that stop the server; block them before calling run().
    static void BlockStopSignals();
    // Serves until a stop signal arrives.
    void run();

  private:
    struct Listener {
        int fd;
        std::string address;
    };
    bool tryListen(const std::vector<std::string>& addresses, std::uint16_t port);
    void closeListeners();
    void acceptAll(int listenFd, ServerConnection::Clock::time_point now);
    void setAccepting(bool on);
    void update(ServerConnection& connection);
    void close(std::map<int, std::unique_ptr<ServerConnection>>::iterator it);

    PacketCache& cache_;
    ServerTimeouts timeouts_;
    std::uint64_t packetLimit_;
    std::vector<Listener> listeners_;
    std::uint16_t port_ = 0;
    int epoll_ = -1;
    std::map<int, std::unique_ptr<ServerConnection>> connections_;
    std::map<int, std::uint32_t> registered_;  // fd -> epoll events
    std::uint64_t nextId_ = 1;
    bool accepting_ = true;
    ServerConnection::Clock::time_point acceptResume_{};
};

}  // namespace kodrun::server
