/*
 * Plays the server side of a connection: a loopback listener accepts one client and hands its
 * socket to a script running in a separate thread. Scripts use the helpers below to exchange raw
 * bytes or whole frames, usually starting with AcceptHandshake.
 */
#include "tests/support/FakeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "wire/WireMessages.h"

namespace kodrun::test {

namespace {

// The address leaves the port at 0, so the kernel picks a free one, and getsockname then reads it
// back for the caller.
int ListenLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 8) != 0) {
        throw std::runtime_error("cannot listen on the loopback address");
    }
    socklen_t size = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    port = ntohs(addr.sin_port);
    return fd;
}

// recv may deliver fewer bytes than asked for, so it is repeated until size is reached. An end of
// stream or an error before that returns false; a size of 0 succeeds without reading.
bool ReadExact(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FakeServer::FakeServer(Script script) {
    // Listening starts before the thread does, so port() is valid once the constructor returns,
    // and a client may connect even before accept is reached.
    listen_ = ListenLoopback(port_);
    thread_ = std::thread([this, script = std::move(script)] {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // The socket is closed once the script returns, so a script must not close it itself.
        script(fd);
        ::close(fd);
    });
}

FakeServer::~FakeServer() {
    ::shutdown(listen_, SHUT_RDWR);  // wakes an accept that never got a client
    // The listener is closed only after the join, as the thread may still be using its descriptor.
    // The join also waits for a running script: one sitting in ReadToEnd holds it up until the
    // client closes.
    thread_.join();
    ::close(listen_);
}

bool SendBytes(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadFrame(int fd, wire::Frame& frame) {
    char head[wire::kFrameHeaderSize];
    if (!ReadExact(fd, head, sizeof head)) {
        return false;
    }
    const std::uint32_t body = wire::DecodeFrameLength(head, wire::kMaxFrameBody);
    frame.type = static_cast<std::uint8_t>(head[wire::kFrameLengthSize]);
    // The length counts the type byte, which was already read with the header: a length of 5
    // leaves 4 payload bytes, and a length of 1 leaves an empty payload.
    frame.payload.assign(body - 1, '\0');
    return ReadExact(fd, frame.payload.data(), frame.payload.size());
}

// Checks just the type of the first frame, not its contents, so it has to run before the script
// reads anything else.
bool AcceptHandshake(int fd) {
    wire::Frame hello;
    if (!ReadFrame(fd, hello) ||
        hello.type != static_cast<std::uint8_t>(wire::MessageType::Hello)) {
        return false;
    }
    return SendBytes(fd, wire::EncodeWelcome(wire::WelcomeMessage{}));
}

std::string ReadToEnd(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Binds a port to learn a free number, then closes the listener so that connections to it are
// refused.
std::uint16_t UnusedLoopbackPort() {
    std::uint16_t port = 0;
    const int fd = ListenLoopback(port);
    ::close(fd);
    return port;
}

}  // namespace kodrun::test
