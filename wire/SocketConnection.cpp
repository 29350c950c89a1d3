#include "wire/SocketConnection.h"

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

#include "util/Error.h"
#include "wire/FrameCodec.h"
#include "wire/WireError.h"
#include "wire/WireHost.h"
#include "wire/WireMessages.h"
#include "wire/WireProtocol.h"
#include "wire/WireSocketError.h"

namespace kodrun {

using namespace kodrun::wire;

struct SocketConnection::FrameHead {
    std::uint8_t type = 0;
    std::uint32_t payloadSize = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// The server closed or reset the connection.
[[noreturn]] void RaiseDropped() {
    throw Error(kErrorReadingFromSocket);
}

// Waits for `events` on the socket for at most `timeoutMs`; false on time-out.
bool WaitFor(int fd, short events, int timeoutMs, const char* api) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n > 0) {
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno != EINTR) {
            RaiseSocketError(errno, api);
        }
    }
}

}  // namespace

SocketConnection::SocketConnection()
    : serverGuid_(kServerGuid),
      serverName_(kServerName),
      connectTimeoutMs_(kConnectTimeoutMs),
      replyTimeoutMs_(kReplyTimeoutMs) {}

SocketConnection::~SocketConnection() {
    if (fd_ >= 0 && connected_) {
        const std::string bye = EncodeBye();
        (void)::send(fd_, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    closeSocket();
}

void SocketConnection::setHost(std::string host) {
    host_ = std::move(host);
}
const std::string& SocketConnection::host() const {
    return host_;
}
void SocketConnection::setServerGUID(std::string guid) {
    serverGuid_ = std::move(guid);
}
const std::string& SocketConnection::serverGUID() const {
    return serverGuid_;
}
void SocketConnection::setServerName(std::string name) {
    serverName_ = std::move(name);
}
const std::string& SocketConnection::serverName() const {
    return serverName_;
}
bool SocketConnection::connected() const {
    return connected_;
}

void SocketConnection::setTimeouts(int connectMs, int replyMs) {
    connectTimeoutMs_ = connectMs;
    replyTimeoutMs_ = replyMs;
}

void SocketConnection::connect() {
    if (connected_) {
        return;
    }
    const HostAndPort split = SplitHost(host_);
    const std::optional<std::uint16_t> port = PortOf(split, kDefaultPort);
    if (!port) {
        throw Error(LookupErrorText(EAI_SERVICE, 0, "connect"));
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(*port);
    const int rc = ::getaddrinfo(split.name.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        throw Error(LookupErrorText(rc, errno, "connect"));
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);

    const addrinfo& first = *found;
    fd_ = ::socket(first.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, first.ai_protocol);
    if (fd_ < 0) {
        RaiseSocketError(errno, "socket");
    }
    try {
        if (::connect(fd_, first.ai_addr, first.ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                RaiseSocketError(errno, "connect");
            }
            if (!WaitFor(fd_, POLLOUT, connectTimeoutMs_, "connect")) {
                RaiseSocketError(ETIMEDOUT, "connect");
            }
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                RaiseSocketError(errno, "connect");
            }
            if (error != 0) {
                RaiseSocketError(error, "connect");
            }
        }
        const int one = 1;
        (void)::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        handshake();
    } catch (const WireError& e) {
        closeSocket();
        throw Error(kInvalidDataPrefix + std::string(e.what()));
    } catch (...) {
        closeSocket();
        throw;
    }
    connected_ = true;
}

void SocketConnection::handshake() {
    HelloMessage hello;
    hello.serverGuid = serverGuid_;
    // The identifier names the object to create; the name is sent only without one.
    if (serverGuid_.empty()) {
        hello.serverName = serverName_;
    }
    sendAll(EncodeHello(hello));
    const FrameHead head = receiveHead();
    const std::string payload = receivePayload(head);
    switch (static_cast<MessageType>(head.type)) {
        case MessageType::Welcome: {
            const WelcomeMessage welcome = DecodeWelcome(payload);
            if (welcome.version < kWireLowestVersion || welcome.version > kWireVersion) {
                throw WireError("protocol version " + std::to_string(welcome.version) +
                                " was not offered");
            }
            return;
        }
        case MessageType::Error:
            throw Error(DecodeError(payload));
        default:
            throw WireError("unexpected " + MessageTypeName(head.type) + " in the handshake");
    }
}

void SocketConnection::disconnect() {
    if (!connected_) {
        return;
    }
    const std::string bye = EncodeBye();
    (void)::send(fd_, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    dropConnection();
}

void SocketConnection::dropConnection() {
    const std::vector<ProviderClient*> clients = clients_;
    for (ProviderClient* client : clients) {
        if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) {
            client->providerLinkDropped();
        }
    }
    // None of them holds a link any more: a later drop concerns only those attached since
    // (and never one that has gone away in between).
    clients_.clear();
    connected_ = false;
    closeSocket();
}

void SocketConnection::closeSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string SocketConnection::getRecords(const RecordsRequest& request) {
    if (!connected_) {
        connect();
    }
    std::string serverError;
    std::string packet;
    try {
        sendAll(EncodeGetRecords(request));
        const FrameHead head = receiveHead();
        if (head.type != static_cast<std::uint8_t>(MessageType::Error) &&
            head.type != static_cast<std::uint8_t>(MessageType::PacketBegin)) {
            throw WireError("unexpected " + MessageTypeName(head.type) +
                            " in answer to a records request");
        }
        const std::string payload = receivePayload(head);
        if (head.type == static_cast<std::uint8_t>(MessageType::Error)) {
            serverError = DecodeError(payload);
        } else {
            packet = receivePacket(payload);
        }
    } catch (const WireError& e) {
        dropConnection();
        throw Error(kInvalidDataPrefix + std::string(e.what()));
    } catch (...) {
        dropConnection();
        throw;
    }
    if (!serverError.empty()) {
        throw Error(serverError);
    }
    return packet;
}

std::string SocketConnection::receivePacket(const std::string& beginPayload) {
    const PacketBeginMessage begin = DecodePacketBegin(beginPayload);
    std::string packet;
    packet.reserve(begin.totalSize);
    while (packet.size() < begin.totalSize) {
        const FrameHead head = receiveHead();
        if (head.type != static_cast<std::uint8_t>(MessageType::PacketChunk)) {
            throw WireError("unexpected " + MessageTypeName(head.type) + " inside a packet");
        }
        if (head.payloadSize == 0 || head.payloadSize > begin.totalSize - packet.size()) {
            throw WireError("packet chunk does not fit the announced size");
        }
        const std::size_t at = packet.size();
        packet.resize(at + head.payloadSize);
        receiveExact(packet.data() + at, head.payloadSize);
    }
    return packet;
}

void SocketConnection::attach(ProviderClient* client) {
    if (client != nullptr &&
        std::find(clients_.begin(), clients_.end(), client) == clients_.end()) {
        clients_.push_back(client);
    }
}

void SocketConnection::detach(ProviderClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

int SocketConnection::socketDescriptor() const {
    return connected_ ? fd_ : -1;
}

void SocketConnection::checkPeer() {
    if (!connected_) {
        return;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return;
    }
    char byte = 0;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    dropConnection();
    if (n > 0) {
        throw Error(kInvalidDataPrefix + std::string("data sent unasked"));
    }
    RaiseDropped();
}

void SocketConnection::sendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd_, POLLOUT, replyTimeoutMs_, "send")) {
                RaiseSocketError(ETIMEDOUT, "send");
            }
            continue;
        }
        if (errno == EPIPE || errno == ECONNRESET) {
            RaiseDropped();
        }
        RaiseSocketError(errno, "send");
    }
}

void SocketConnection::receiveExact(char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd_, data + done, size - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            RaiseDropped();
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd_, POLLIN, replyTimeoutMs_, "recv")) {
                RaiseSocketError(ETIMEDOUT, "recv");
            }
            continue;
        }
        if (errno == ECONNRESET || errno == EPIPE) {
            RaiseDropped();
        }
        RaiseSocketError(errno, "recv");
    }
}

SocketConnection::FrameHead SocketConnection::receiveHead() {
    char bytes[kFrameHeaderSize];
    receiveExact(bytes, sizeof bytes);
    FrameHead head;
    head.payloadSize = DecodeFrameLength(bytes, kMaxFrameBody) - kFrameTypeSize;
    head.type = static_cast<std::uint8_t>(bytes[kFrameLengthSize]);
    return head;
}

std::string SocketConnection::receivePayload(const FrameHead& head) {
    std::string payload(head.payloadSize, '\0');
    receiveExact(payload.data(), payload.size());
    return payload;
}

}  // namespace kodrun
