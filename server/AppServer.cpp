/*
 * Runs a single-threaded TCP server around one level-triggered epoll descriptor that watches the
 * listening sockets, a signalfd and the client sockets. listen() must come before run(), and the
 * stop signals must be blocked before run() as well. Each turn of the loop sleeps until an event
 * or the nearest deadline, accepts clients, lets each ready connection write and read, and then
 * gives every connection its timer call. Connections are keyed by descriptor in connections_,
 * while registered_ mirrors the event mask epoll holds for each of them; the two maps have to
 * change together. A stop signal ends the loop, after which run() closes connections and listeners
 * itself.
 */
#include "server/AppServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "server/ServerLog.h"
#include "util/Error.h"

namespace kodrun::server {

namespace {

using Clock = ServerConnection::Clock;

// While this pause lasts the listeners are muted, but open connections are served as usual.
constexpr int kAcceptPauseMs = 1000;  // after running out of descriptors
// A silent peer is probed after 600 s, then up to 5 times 60 s apart, so a dead one is detected
// after about 600 + 5 * 60 = 900 s.
constexpr int kKeepAliveIdleS = 600;
constexpr int kKeepAliveIntervalS = 60;
constexpr int kKeepAliveCount = 5;
constexpr int kPortAttempts = 20;  // port 0: tries to find a port free on every address

// Used both for the blocked mask and for the signalfd, which must agree: a signal in the signalfd
// set that is not blocked would still take its default action and end the process.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

std::string AddressText(const sockaddr* addr, socklen_t size) {
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(addr, size, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    if (addr->sa_family == AF_INET6) {
        return "[" + std::string(host) + "]:" + service;
    }
    return std::string(host) + ":" + service;
}

std::string SystemText(int code) {
    return std::strerror(code);
}

// The storage is zeroed and large enough for either family; size says how many of its bytes belong
// to the address.
struct Endpoint {
    sockaddr_storage addr{};
    socklen_t size = 0;
};

// Every address of the given names (wildcards when none), without duplicates.
std::vector<Endpoint> Endpoints(const std::vector<std::string>& addresses) {
    std::vector<Endpoint> out;
    // Compares raw bytes, port included. That works because every candidate still has port 0 here;
    // SetPort() is applied later, to copies.
    auto add = [&](const sockaddr* a, socklen_t size) {
        for (const Endpoint& e : out) {
            if (e.size == size && std::memcmp(&e.addr, a, size) == 0) {
                return;
            }
        }
        Endpoint e;
        std::memcpy(&e.addr, a, size);
        e.size = size;
        out.push_back(e);
    };
    if (addresses.empty()) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        add(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_any;
        add(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
        return out;
    }
    for (const std::string& name : addresses) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type getaddrinfo returns each address once per type, such as stream and
        // datagram.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* found = nullptr;
        // The service "0" leaves the port at zero; the real one is filled in by tryListen().
        const int rc = ::getaddrinfo(name.c_str(), "0", &hints, &found);
        if (rc != 0) {
            throw Error("Cannot listen on " + name + ": " + ::gai_strerror(rc));
        }
        for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
            add(a->ai_addr, a->ai_addrlen);
        }
        ::freeaddrinfo(found);
    }
    return out;
}

// The port sits in a family-specific structure and is stored in network byte order. Anything that
// is not IPv6 is treated as IPv4.
void SetPort(Endpoint& e, std::uint16_t port) {
    if (e.addr.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&e.addr)->sin6_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in*>(&e.addr)->sin_port = htons(port);
    }
}

}  // namespace

AppServer::AppServer(PacketCache& cache, const ServerTimeouts& timeouts, std::uint64_t packetLimit)
    : cache_(cache), timeouts_(timeouts), packetLimit_(packetLimit) {
    // If this fails the destructor does not run, but nothing has been opened yet that would need
    // releasing.
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
        throw Error("epoll_create1: " + SystemText(errno));
    }
}

AppServer::~AppServer() {
    // Needed when run() was left by an exception or never called; after a normal return both
    // containers are already empty.
    connections_.clear();
    closeListeners();
    ::close(epoll_);
}

void AppServer::BlockStopSignals() {
    // The mask applies to the calling thread and is inherited by threads it starts later, so this
    // belongs before any thread is started. SIGPIPE is ignored so that writing to a socket the
    // peer has closed fails with EPIPE instead of ending the process.
    const sigset_t set = StopSignals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// Closing a descriptor also takes it out of the epoll set, so no separate removal is needed.
// Calling this with an empty list does nothing.
void AppServer::closeListeners() {
    for (const Listener& l : listeners_) {
        ::close(l.fd);
    }
    listeners_.clear();
}

void AppServer::listen(const std::vector<std::string>& addresses, std::uint16_t port) {
    // Only port 0 can need more than one round: with a fixed port tryListen() either succeeds or
    // throws.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (tryListen(addresses, port)) {
            for (const Listener& l : listeners_) {
                LogLine("listening on " + l.address);
                // Sockets join epoll only once all of them are bound, so those of a failed attempt
                // were never registered.
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.fd = l.fd;
                ::epoll_ctl(epoll_, EPOLL_CTL_ADD, l.fd, &ev);
            }
            return;
        }
    }
    throw Error("Cannot find a port that is free on every address");
}

// False when the port chosen for the first socket turned out to be taken on another
// address (port 0 only); raises for every other failure.
bool AppServer::tryListen(const std::vector<std::string>& addresses, std::uint16_t port) {
    // Drops the sockets of an earlier attempt, which may have bound some addresses before a later
    // one failed.
    closeListeners();
    const bool wildcard = addresses.empty();
    // With port 0 this stays 0 until the first bind, then holds the system's choice for the
    // remaining addresses. If the first socket gets 40001 and 40001 is taken on the second
    // address, the result is false and listen() starts over with a fresh choice.
    std::uint16_t chosen = port;
    for (Endpoint e : Endpoints(addresses)) {
        SetPort(e, chosen);
        const sockaddr* addr = reinterpret_cast<const sockaddr*>(&e.addr);
        const std::string text = AddressText(addr, e.size);
        const int fd = ::socket(e.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            // Missing IPv6 is tolerated only for the wildcard case; an IPv6 address that was asked
            // for by name must work or raise.
            if (wildcard && e.addr.ss_family == AF_INET6 && errno == EAFNOSUPPORT) {
                LogLine("no IPv6 on this computer; listening on IPv4 only");
                continue;
            }
            throw Error("Cannot listen on " + text + ": " + SystemText(errno));
        }
        // Lets a restarted server bind while connections of the previous run are still in
        // TIME_WAIT. The same value switches on IPV6_V6ONLY below, without which the IPv6 wildcard
        // would also claim the IPv4 port and collide with the IPv4 socket.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (e.addr.ss_family == AF_INET6) {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        }
        if (::bind(fd, addr, e.size) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            // Saved first because close() may overwrite errno.
            const int code = errno;
            ::close(fd);
            // A nonzero chosen with port 0 means an earlier socket fixed the port, so another
            // choice may succeed. A port the caller fixed is not retried.
            if (code == EADDRINUSE && port == 0 && chosen != 0) {
                return false;
            }
            // Here the IPv6 socket could be created but the machine has no IPv6 address to bind,
            // as when IPv6 is disabled by configuration.
            if (wildcard && e.addr.ss_family == AF_INET6 && code == EADDRNOTAVAIL) {
                LogLine("no IPv6 address on this computer; listening on IPv4 only");
                continue;
            }
            throw Error("Cannot listen on " + text + ": " + SystemText(code));
        }
        // Read back from the kernel, since only it knows the port picked for a bind to port 0. The
        // logged address therefore shows the real port too.
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        if (chosen == 0) {
            chosen = ntohs(bound.ss_family == AF_INET6
                               ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        }
        listeners_.push_back(Listener{fd, AddressText(reinterpret_cast<sockaddr*>(&bound), size)});
    }
    if (listeners_.empty()) {
        throw Error("No address to listen on");
    }
    port_ = chosen;
    return true;
}

// Muted listeners stay registered with an empty event mask, and new clients wait in the kernel's
// backlog. Leaving EPOLLIN on would make epoll_wait return at once each time, because the waiting
// client keeps the socket readable.
void AppServer::setAccepting(bool on) {
    accepting_ = on;
    for (const Listener& l : listeners_) {
        epoll_event ev{};
        ev.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
        ev.data.fd = l.fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, l.fd, &ev);
    }
}

// Accepts until the queue is empty, so one wakeup serves a whole burst of clients.
void AppServer::acceptAll(int listenFd, Clock::time_point now) {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            // An interrupted call or a client that gave up before being accepted says nothing
            // about the next one in the queue.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            LogLine("error: accept: " + SystemText(errno) + "; not accepting for " +
                    std::to_string(kAcceptPauseMs) + " ms");
            // Other errors, typically running out of descriptors, would repeat immediately. run()
            // includes acceptResume_ in its timeout and switches accepting back on.
            setAccepting(false);
            acceptResume_ = now + std::chrono::milliseconds(kAcceptPauseMs);
            return;
        }
        // TCP_NODELAY sends small packets without waiting for earlier ones to be acknowledged; the
        // keepalive options find peers that vanished without closing.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleS, sizeof kKeepAliveIdleS);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalS,
                     sizeof kKeepAliveIntervalS);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveCount, sizeof kKeepAliveCount);
        const std::uint64_t id = nextId_++;
        const std::string text = AddressText(reinterpret_cast<sockaddr*>(&peer), size);
        LogLine("#" + std::to_string(id) + " connection from " + text);
        // From here on the connection object owns the descriptor, so no path below closes it
        // directly.
        auto connection =
            std::make_unique<ServerConnection>(fd, id, text, cache_, timeouts_, packetLimit_, now);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            LogLine("#" + std::to_string(id) + " error: epoll_ctl: " + SystemText(errno));
            continue;  // the connection closes its socket
        }
        // Must equal the mask just given to epoll, as update() compares against it to decide
        // whether a change is needed.
        registered_[fd] = EPOLLIN;
        connections_.emplace(fd, std::move(connection));
    }
}

// Brings epoll in line with what the connection wants now; run() calls it after handling a
// connection's events. The system call is skipped when the mask is unchanged. Dropping EPOLLIN
// while a connection does not want to read keeps unread input from waking the loop again and
// again.
void AppServer::update(ServerConnection& connection) {
    std::uint32_t events = 0;
    if (connection.wantsRead()) {
        events |= EPOLLIN;
    }
    if (connection.wantsWrite()) {
        events |= EPOLLOUT;
    }
    std::uint32_t& current = registered_[connection.fd()];
    if (events != current) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = connection.fd();
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.fd(), &ev);
        current = events;
    }
}

// Erasing the map entry destroys the connection and its socket, so logging, the epoll removal and
// the registered_ lookup must come first. Only the given iterator becomes invalid.
void AppServer::close(std::map<int, std::unique_ptr<ServerConnection>>::iterator it) {
    ServerConnection& c = *it->second;
    LogLine("#" + std::to_string(c.id()) + (c.finishedByError() ? " dropped: " : " closed: ") +
            c.reason() + " (" + std::to_string(c.requests()) + " requests, " +
            std::to_string(c.bytesSent()) + " bytes sent)");
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd(), nullptr);
    registered_.erase(c.fd());
    connections_.erase(it);
}

void AppServer::run() {
    const sigset_t set = StopSignals();
    const int signals = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals < 0) {
        throw Error("signalfd: " + SystemText(errno));
    }
    epoll_event sev{};
    sev.events = EPOLLIN;
    sev.data.fd = signals;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, signals, &sev);

    // Tells listener events from client events by descriptor. It is filled once, so the set of
    // listeners must not change while the loop runs.
    std::set<int> listening;
    for (const Listener& l : listeners_) {
        listening.insert(l.fd);
    }
    bool stop = false;
    epoll_event events[64];
    while (!stop) {
        // The maximum value stands for no deadline at all and leads to an unlimited wait below.
        Clock::time_point next = Clock::time_point::max();
        for (const auto& [fd, c] : connections_) {
            next = std::min(next, c->deadline());
        }
        if (!accepting_) {
            next = std::min(next, acceptResume_);
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            // Rounded up so the loop does not wake just before a deadline and spin: 0.4 ms left
            // becomes 1 ms, not 0. A deadline already past gives a negative count, which is
            // clamped to 0.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, ms.count()));
        }
        // More than 64 ready descriptors are no problem: level-triggered events not returned now
        // are reported by the next call.
        const int n = ::epoll_wait(epoll_, events, 64, timeout);
        if (n < 0 && errno != EINTR) {
            throw Error("epoll_wait: " + SystemText(errno));
        }
        // One time stamp serves the whole turn. After EINTR n is -1, so the event loop is skipped
        // but the timers still run.
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            const std::uint32_t what = events[i].events;
            if (fd == signals) {
                signalfd_siginfo info{};
                if (::read(signals, &info, sizeof info) == sizeof info) {
                    LogLine(std::string("stopping on ") + ::sigabbrev_np(info.ssi_signo));
                    // Takes effect at the next check of the loop condition; the remaining events
                    // of this batch and the timers are still handled.
                    stop = true;
                }
                continue;
            }
            if (listening.count(fd) != 0) {
                acceptAll(fd, now);
                continue;
            }
            const auto it = connections_.find(fd);
            if (it == connections_.end()) {
                continue;
            }
            ServerConnection& c = *it->second;
            // Errors and hangups arrive even when not asked for, and they go to whichever handler
            // the connection currently wants. wantsRead() is asked after onWritable(), so it sees
            // the state the write left behind.
            if ((what & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0 && c.wantsWrite()) {
                c.onWritable(now);
            }
            if ((what & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0 && c.wantsRead()) {
                c.onReadable(now);
            }
            if (c.finished()) {
                close(it);
            } else {
                update(c);
            }
        }
        if (!accepting_ && now >= acceptResume_) {
            setAccepting(true);
        }
        for (auto it = connections_.begin(); it != connections_.end();) {
            // The iterator moves on before the timer call because close() erases the current
            // element.
            const auto current = it++;
            current->second->onTimer(now);
            if (current->second->finished()) {
                close(current);
            }
        }
    }
    LogLine("closing " + std::to_string(connections_.size()) + " connections");
    while (!connections_.empty()) {
        // Erases directly instead of using close(), so the log names the shutdown as the cause;
        // registered_ is emptied in one go afterwards.
        ServerConnection& c = *connections_.begin()->second;
        LogLine("#" + std::to_string(c.id()) + " closed: server stopping");
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd(), nullptr);
        connections_.erase(connections_.begin());
    }
    registered_.clear();
    closeListeners();
    ::close(signals);
}

}  // namespace kodrun::server
