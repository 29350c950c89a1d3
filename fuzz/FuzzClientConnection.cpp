// libFuzzer harness: the client's connection to the application server, fed the bytes of a
// server (a loopback listener in this process answers every connection with the input and
// closes). Connecting and fetching a packet either succeed or raise an Error; a packet that
// arrives decodes or raises PacketError.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Packet.h"
#include "wire/SocketConnection.h"

using namespace kodrun;

namespace {

// Accepts one connection at a time and sends it the current input, then closes.
class FakeServer {
  public:
    FakeServer() {
        std::signal(SIGPIPE, SIG_IGN);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            std::abort();
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return port_; }
    void setReply(std::string reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }

  private:
    void serve() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reply = reply_;
            }
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n =
                    ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            char sink[4096];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
};

FakeServer& Server() {
    static FakeServer* server = new FakeServer();
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeServer& server = Server();
    server.setReply(std::string(reinterpret_cast<const char*>(data), size));
    SocketConnection connection;
    connection.setHost("127.0.0.1:" + std::to_string(server.port()));
    try {
        connection.connect();
        for (const char* provider : {"DataSetProviderTop", "DataSetProviderFunc"}) {
            const std::string packet =
                connection.getRecords(RecordsRequest{provider, -1, true, false});
            try {
                if (!packet.empty())
                    Packet::decode(packet);
            } catch (const PacketError&) {
            }
        }
        connection.disconnect();
    } catch (const Error&) {
    }
    return 0;
}
