#pragma once
// A loopback TCP proxy in front of a real server, to make the network slow: it listens on a
// free port of 127.0.0.1 and forwards each connection it accepts to the target, passing the
// server's bytes to the client at no more than the set rate (the client's bytes go through
// as they come). All of it runs in threads of its own; the rate may change at any time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kodrun::test {

class ThrottlingProxy {
  public:
    // `targetPort` on 127.0.0.1; `bytesPerSecond` 0: no limit.
    ThrottlingProxy(std::uint16_t targetPort, std::uint64_t bytesPerSecond);
    // Closes every forwarded connection and waits for the threads.
    ~ThrottlingProxy();
    ThrottlingProxy(const ThrottlingProxy&) = delete;
    ThrottlingProxy& operator=(const ThrottlingProxy&) = delete;

    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    void setBytesPerSecond(std::uint64_t bytesPerSecond) { rate_ = bytesPerSecond; }
    // Bytes passed from the server to clients so far, over all connections.
    std::uint64_t bytesToClients() const { return toClients_; }
    // Connections accepted so far.
    int connections() const { return accepted_; }

  private:
    void acceptLoop();
    void forward(int client);

    std::uint16_t targetPort_;
    int listen_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> rate_;
    std::atomic<std::uint64_t> toClients_{0};
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::thread> forwarders_;
    std::thread acceptor_;
};

}  // namespace kodrun::test
