/*
 * Relays TCP connections on the loopback address through one accepting thread and one thread for
 * each connection. A forwarding thread polls both sockets and the wake-up pipe, holds at most one
 * buffer of bytes in each direction, and limits how fast it reads from the server by a budget of
 * tokens, one for each byte. The rate, the counters and the stop flag are atomics shared by all
 * threads. Closing the write end of the pipe ends all the waits at shutdown.
 */
#include "tests/support/ThrottlingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace kodrun::test {

namespace {

using Clock = std::chrono::steady_clock;

// The most a connection may send at once after a pause: 20 ms of the rate, at least 1 KiB.
std::uint64_t Burst(std::uint64_t rate) {
    // A rate of 1,000,000 gives 20,000 bytes; a rate of 10,000 would give 200, so the floor of
    // 1024 applies.
    return std::max<std::uint64_t>(rate / 50, 1024);
}

constexpr std::size_t kBufferSize = 64 * 1024;

// One direction of a forwarded connection: bytes read and not yet written.
struct Pipe {
    // The waiting bytes are those from begin up to end. A new read starts at 0 again, so it may
    // happen only when nothing is pending.
    char bytes[kBufferSize];
    std::size_t begin = 0;
    std::size_t end = 0;
    bool closed = false;  // the source has ended
    bool pending() const { return end > begin; }
};

}  // namespace

ThrottlingProxy::ThrottlingProxy(std::uint16_t targetPort, std::uint64_t bytesPerSecond)
    : targetPort_(targetPort), rate_(bytesPerSecond) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        ADD_FAILURE() << "pipe: " << errno;
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in the address is 0, so the system picks a free one; getsockname then reads back
    // which.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "proxy listen: " << errno;
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the loop uses the descriptors set up above.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ThrottlingProxy::~ThrottlingProxy() {
    // Set before the pipe is closed, so a thread that wakes up already sees it.
    stop_ = true;
    // Each waiting thread takes the wake-up without emptying the pipe: a closed write end
    // keeps it readable for all of them.
    ::close(wakeWrite_);
    // Only the accepting thread adds to forwarders_, so once it has ended the list can be walked
    // without the lock. The descriptors are closed after the joins, since the threads poll them.
    acceptor_.join();
    for (std::thread& t : forwarders_)
        t.join();
    ::close(listen_);
    ::close(wakeRead_);
}

void ThrottlingProxy::acceptLoop() {
    for (;;) {
        pollfd p[2] = {{wakeRead_, POLLIN, 0}, {listen_, POLLIN, 0}};
        // After an interrupted poll both revents are still 0, so the loop simply comes round
        // again.
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (stop_ || p[0].revents != 0)
            return;
        if ((p[1].revents & POLLIN) == 0)
            continue;
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        // Counted before the target is contacted, so a connection that the target refuses is
        // included.
        ++accepted_;
        std::lock_guard lock(mutex_);
        forwarders_.emplace_back([this, client] { forward(client); });
    }
}

void ThrottlingProxy::forward(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(targetPort_);
    // The socket is still blocking here, so connect returns with a final result; it becomes
    // non-blocking only for the loop.
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    (void)::fcntl(server, F_SETFL, O_NONBLOCK);
    const int one = 1;
    (void)::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    (void)::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    Pipe up;    // client -> server
    Pipe down;  // server -> client, throttled
    bool serverShut = false;
    // The budget belongs to this connection: two connections at the same time may each use the
    // full rate.
    double tokens = 0;
    auto refilled = Clock::now();
    while (!stop_) {
        const std::uint64_t rate = rate_;
        const auto now = Clock::now();
        // Without a limit the budget is refilled to a whole buffer on each pass. If a limit is set
        // later, the next pass cuts it down to the burst.
        if (rate == 0) {
            tokens = kBufferSize;
        } else {
            tokens += std::chrono::duration<double>(now - refilled).count() * double(rate);
            // After an idle second at 1,000,000 bytes a second the budget is 20,000 and not a
            // million.
            tokens = std::min(tokens, double(Burst(rate)));
        }
        refilled = now;
        const bool mayRead = tokens >= 1;

        short clientEvents = 0, serverEvents = 0;
        // Each side is read only when its buffer has been emptied, so a slow receiver holds back
        // the sender.
        if (!up.pending() && !up.closed)
            clientEvents |= POLLIN;
        if (down.pending())
            clientEvents |= POLLOUT;
        if (!down.pending() && !down.closed && mayRead)
            serverEvents |= POLLIN;
        if (up.pending())
            serverEvents |= POLLOUT;
        if (down.closed && !down.pending())
            break;  // the server is done and all it sent has been passed on
        // The client's end is passed on only after its last bytes. The server can still answer, as
        // just the sending half is shut.
        if (up.closed && !up.pending() && !serverShut) {
            (void)::shutdown(server, SHUT_WR);
            serverShut = true;
        }

        int timeoutMs = -1;
        // Waits until one token is due: with none left at 100 bytes a second that is 10 ms, plus 1
        // for rounding. The extra millisecond keeps the wait from becoming 0.
        if (!mayRead && rate > 0)
            timeoutMs = std::max(1, int((1 - tokens) * 1000 / double(rate)) + 1);
        pollfd p[3] = {
            {wakeRead_, POLLIN, 0}, {client, clientEvents, 0}, {server, serverEvents, 0}};
        if (::poll(p, 3, timeoutMs) < 0 && errno != EINTR)
            break;
        if (p[0].revents != 0)
            break;
        if (p[1].revents & (POLLERR | POLLHUP) && !(p[1].revents & POLLIN))
            break;  // the client has gone
        if (p[1].revents & POLLIN) {
            const ssize_t n = ::recv(client, up.bytes, kBufferSize, 0);
            if (n <= 0)
                up.closed = true;
            else
                up.begin = 0, up.end = static_cast<std::size_t>(n);
        }
        // poll reports a hang-up or an error even when not asked, so the second condition is
        // needed: without it a read could overwrite pending bytes or ignore the budget.
        if (p[2].revents & (POLLIN | POLLHUP | POLLERR) && serverEvents & POLLIN) {
            // Reading was asked for only with at least one token, so the size is at least 1 and a
            // result of 0 does mean the end of the stream.
            const std::size_t most = std::min<std::size_t>(kBufferSize, std::size_t(tokens));
            const ssize_t n = ::recv(server, down.bytes, most, 0);
            if (n <= 0) {
                down.closed = true;
            } else {
                down.begin = 0;
                down.end = static_cast<std::size_t>(n);
                if (rate > 0)
                    tokens -= double(n);
            }
        }
        if (p[2].revents & POLLOUT && up.pending()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE could
            // end the whole test program.
            const ssize_t n = ::send(server, up.bytes + up.begin, up.end - up.begin, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0)
                up.begin += static_cast<std::size_t>(n);
        }
        if (p[1].revents & POLLOUT && down.pending()) {
            const ssize_t n =
                ::send(client, down.bytes + down.begin, down.end - down.begin, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0) {
                down.begin += static_cast<std::size_t>(n);
                // Counted when sent, so bytes still waiting in the buffer are not included.
                toClients_ += static_cast<std::uint64_t>(n);
            }
        }
    }
    ::close(server);
    ::close(client);
}

}  // namespace kodrun::test
