#pragma once
// A scripted peer for the client's connection: listens on a free loopback port, accepts one
// connection and runs a script on its socket in a thread of its own.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "wire/FrameCodec.h"

namespace kodrun::test {

class FakeServer {
  public:
    using Script = std::function<void(int fd)>;
    explicit FakeServer(Script script);
    ~FakeServer();  // waits for the script, closes the sockets
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Helpers for scripts. They return false (or an empty frame type) when the peer is gone.
bool SendBytes(int fd, const std::string& bytes);
bool ReadFrame(int fd, wire::Frame& frame);
// Reads Hello and answers Welcome.
bool AcceptHandshake(int fd);
// Reads until the peer closes; returns what came.
std::string ReadToEnd(int fd);

// A loopback port on which nothing listens.
std::uint16_t UnusedLoopbackPort();

}  // namespace kodrun::test
