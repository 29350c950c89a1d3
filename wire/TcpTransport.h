#pragma once
// The TCP transport: a non-blocking socket, and a pipe that wake() writes to so that a wait
// on the socket (the connect's included) can be cut short from another thread.
#include <functional>
#include <string>

#include "wire/Transport.h"

namespace kodrun::wire {

class TcpTransport : public Transport {
  public:
    // Not yet connected; wake() may already be called.
    TcpTransport();
    ~TcpTransport() override;
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    // Looks the host up ("name", "name:port" or "[v6-address]:port"; `defaultPort` when none)
    // and connects to its first address within `timeoutMs`. Raises the socket error texts
    // ("Windows socket error: ... on API 'connect'", the lookup's included). A wake() makes it
    // ask `cancelled`: when that says so, the connect is given up with
    // Error("Error reading from socket"), as a dropped connection; otherwise it goes on.
    void open(const std::string& host, int defaultPort, int timeoutMs,
              const std::function<bool()>& cancelled);

    std::size_t sendSome(const char* data, std::size_t size) override;
    std::size_t receiveSome(char* data, std::size_t size) override;
    Ready wait(bool write, int timeoutMs) override;
    void wake() override;
    void close() override;

  private:
    int socket_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace kodrun::wire
