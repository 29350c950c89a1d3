/*
 * Opens a non-blocking TCP socket and moves bytes over it in whatever portions the system takes or
 * has ready. Sending and receiving return 0 when nothing can move, and the caller then uses
 * wait(), which polls the socket together with a pipe, to learn when to try again. The connect in
 * open() goes through the same wait(), so a byte written to the pipe by wake() interrupts either.
 * A peer that has gone is raised as the dropped-connection error, while other failures carry the
 * system error and the name of the call.
 */
#include "wire/TcpTransport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "util/Error.h"
#include "wire/WireHost.h"
#include "wire/WireProtocol.h"
#include "wire/WireSocketError.h"

namespace kodrun::wire {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void RaiseDropped() {
    throw Error(kErrorReadingFromSocket);
}

}  // namespace

TcpTransport::TcpTransport() {
    int fds[2];
    // Non-blocking at both ends, so wake() returns at once even when the pipe is full.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        RaiseSocketError(errno, "socket");
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
}

TcpTransport::~TcpTransport() {
    close();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void TcpTransport::open(const std::string& host, int defaultPort, int timeoutMs,
                        const std::function<bool()>& cancelled) {
    // Only the socket is replaced. The pipe stays, so a wake-up sent before open() is still seen
    // by the connect's first wait, which then asks `cancelled`.
    close();
    const HostAndPort split = SplitHost(host);
    const std::optional<std::uint16_t> port =
        PortOf(split, static_cast<std::uint16_t>(defaultPort));
    if (!port)
        throw Error(LookupErrorText(EAI_SERVICE, 0, "connect"));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(*port);
    const int rc = ::getaddrinfo(split.name.c_str(), service.c_str(), &hints, &found);
    if (rc != 0)
        throw Error(LookupErrorText(rc, errno, "connect"));
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);

    const addrinfo& first = *found;
    socket_ =
        ::socket(first.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, first.ai_protocol);
    if (socket_ < 0)
        RaiseSocketError(errno, "socket");
    try {
        if (::connect(socket_, first.ai_addr, first.ai_addrlen) != 0) {
            if (errno != EINPROGRESS)
                RaiseSocketError(errno, "connect");
            // A fixed end time, taken after the lookup, keeps wake-ups from prolonging the
            // connect: with 20 s allowed and a wake-up after 5 s that cancels nothing, the next
            // wait gets about 15 s.
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            for (bool ready = false; !ready;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // Clamped at 0 because wait() takes a negative time as no limit, so a deadline
                // just passed would otherwise wait forever.
                switch (wait(true, static_cast<int>(std::max<long long>(0, left.count())))) {
                    case Ready::TimedOut:
                        RaiseSocketError(ETIMEDOUT, "connect");
                    case Ready::Woken:
                        if (cancelled())
                            RaiseDropped();
                        break;
                    case Ready::Yes:
                        ready = true;
                        break;
                }
            }
            int error = 0;
            socklen_t size = sizeof error;
            // Becoming writable only means that the attempt has ended. SO_ERROR tells whether it
            // succeeded, and a refused connect shows up here.
            if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                RaiseSocketError(errno, "connect");
            if (error != 0)
                RaiseSocketError(error, "connect");
        }
        // Small messages go out at once instead of being held back to be joined with later data. A
        // failure here costs only speed, so the result is ignored.
        const int one = 1;
        (void)::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    } catch (...) {
        // The socket is already in socket_, so without this a failed connect would leave the
        // transport looking open.
        close();
        throw;
    }
}

std::size_t TcpTransport::sendSome(const char* data, std::size_t size) {
    if (socket_ < 0)
        RaiseDropped();
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, handled below, instead of
        // a SIGPIPE that would by default end the process.
        const ssize_t n = ::send(socket_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno == EPIPE || errno == ECONNRESET)
            RaiseDropped();
        RaiseSocketError(errno, "send");
    }
}

std::size_t TcpTransport::receiveSome(char* data, std::size_t size) {
    if (socket_ < 0)
        RaiseDropped();
    for (;;) {
        const ssize_t n = ::recv(socket_, data, size, MSG_DONTWAIT);
        if (n > 0)
            return static_cast<std::size_t>(n);
        // Zero from recv means that the peer has ended the stream. It would also come back for a
        // `size` of 0, so callers must ask for at least one byte.
        if (n == 0)
            RaiseDropped();
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno == ECONNRESET || errno == EPIPE)
            RaiseDropped();
        RaiseSocketError(errno, "recv");
    }
}

Transport::Ready TcpTransport::wait(bool write, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // The pipe comes first so that with no socket open, a count of 1 polls the pipe alone.
        pollfd p[2] = {{wakeRead_, POLLIN, 0}, {socket_, short(write ? POLLOUT : POLLIN), 0}};
        int left = -1;
        if (timeoutMs >= 0) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            left = static_cast<int>(std::max<long long>(0, ms.count()));
        }
        const int n = ::poll(p, socket_ >= 0 ? 2 : 1, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseSocketError(errno, "poll");
        }
        if (n == 0)
            return Ready::TimedOut;
        // The pipe is checked before the socket, so a wake-up wins when both are ready, and the
        // next wait reports the socket. One byte is taken per return: three calls of wake() give
        // three Woken results.
        if (p[0].revents != 0) {
            char byte;
            (void)::read(wakeRead_, &byte, 1);
            return Ready::Woken;
        }
        return Ready::Yes;
    }
}

// Touches only the pipe's write end, which stays the same from constructor to destructor, so it
// needs no lock against the thread using the socket.
void TcpTransport::wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up that no wait has taken.
    (void)!::write(wakeWrite_, &byte, 1);
}

void TcpTransport::close() {
    if (socket_ >= 0) {
        ::close(socket_);
        // The -1 makes a repeated close() do nothing and later sends and receives raise the
        // dropped-connection error.
        socket_ = -1;
    }
}

}  // namespace kodrun::wire
