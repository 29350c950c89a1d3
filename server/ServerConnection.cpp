/*
 * Drives one client's non-blocking socket as a state machine, moved on by calls for readable,
 * writable and timer events. Bytes read go through the frame reader to handle(), which queues a
 * reply in out_ or sets up a packet in transfer_, and onWritable() sends both. Queuing a reply
 * turns reading_ off, and sending the last byte turns it on again, so requests and answers
 * strictly alternate. A refusal or protocol error sends its text, then drains the peer's input
 * until it closes. finish() ends every path by recording the reason; the socket itself is closed
 * by the destructor.
 */
#include "server/ServerConnection.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/ServerLog.h"
#include "wire/WireError.h"
#include "wire/WireMessages.h"
#include "wire/WireProtocol.h"

namespace kodrun::server {

using namespace kodrun::wire;

namespace {

constexpr const char* kDescription = "Vizivozez application server";
// The most pieces given to one sendmsg call. A chunk with more slices is sent over several passes
// of the loop in onWritable().
constexpr std::size_t kMaxIovecs = 64;
// After an error text has been sent, what the peer still sends is read and dropped for a
// short while, so that closing does not reset the connection before the peer has read it.
constexpr int kDrainMs = 2000;
// 1 MiB, counted over the whole drain, so a peer that keeps sending is dropped before the time is
// up.
constexpr std::size_t kMaxDrainBytes = 1u << 20;

// Whole seconds are shown as such: 10000 gives "10 s", 1500 gives "1500 ms".
std::string Seconds(int ms) {
    if (ms % 1000 == 0) {
        return std::to_string(ms / 1000) + " s";
    }
    return std::to_string(ms) + " ms";
}

}  // namespace

// Takes over fd, which the destructor closes. The handshake time-out runs from `now`.
ServerConnection::ServerConnection(int fd, std::uint64_t id, std::string peer, PacketCache& cache,
                                   const ServerTimeouts& timeouts, std::uint64_t packetLimit,
                                   Clock::time_point now)
    : fd_(fd),
      id_(id),
      peer_(std::move(peer)),
      cache_(cache),
      timeouts_(timeouts),
      packetLimit_(packetLimit),
      reader_(kMaxRequestBody),
      accepted_(now),
      frameStarted_(now),
      lastProgress_(now) {}

// The descriptor stays open after finish(), so its number cannot be given to another connection
// while this object still exists.
ServerConnection::~ServerConnection() {
    ::close(fd_);
}

void ServerConnection::onReadable(Clock::time_point now) {
    // Draining also sets reading_, so this test must come first: the bytes dropped then must not
    // reach the frame reader.
    if (draining_) {
        drain();
        return;
    }
    char buffer[kMaxRequestBody + kFrameLengthSize];
    // Checked again after each frame: a queued answer or finish() ends the loop, and what the
    // client sent ahead waits in the socket.
    while (wantsRead()) {
        // Asks for no more than the reader wants, so bytes of a following request are not taken
        // early. This relies on a value that fits the buffer and is not 0: recv for 0 bytes
        // returns 0, which would look like the end of the stream.
        const std::size_t want = reader_.wanted();
        const ssize_t n = ::recv(fd_, buffer, want, MSG_DONTWAIT);
        if (n == 0) {
            // An end of stream counts as clean only after the handshake and between two frames.
            if (reader_.midFrame()) {
                finish("the client went away in the middle of a frame", true);
            } else if (object_ == nullptr) {
                finish("the client went away before the handshake", true);
            } else {
                finish("closed by the client", false);
            }
            return;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            finish(std::string("the client went away (") + std::strerror(errno) + ")", true);
            return;
        }
        // Tested before feed(), so the clock starts at a frame's first bytes. Later pieces do not
        // restart it, and a client sending one byte at a time still runs into the time-out.
        if (!reader_.midFrame()) {
            frameStarted_ = now;
        }
        // Covers the decoding inside handle() as well as the reader, so a malformed payload is
        // answered as a protocol error too.
        try {
            reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            if (std::optional<Frame> frame = reader_.take()) {
                handle(*frame, now);
            }
        } catch (const WireError& e) {
            protocolError(e.what());
        }
    }
}

void ServerConnection::handle(const Frame& frame, Clock::time_point now) {
    // Starts the time-out for a stalled answer at the request. Without this, a client that had
    // been idle for five minutes would be dropped as soon as its answer was queued, under a limit
    // of 60 s.
    lastProgress_ = now;
    // object_ doubles as the mark of a completed handshake: until it exists, Hello is the one
    // message accepted.
    if (object_ == nullptr) {
        if (frame.type != static_cast<std::uint8_t>(MessageType::Hello)) {
            protocolError("expected Hello, got " + MessageTypeName(frame.type));
            return;
        }
        handleHello(frame);
        return;
    }
    switch (static_cast<MessageType>(frame.type)) {
        case MessageType::GetRecords:
            handleRecords(frame);
            return;
        case MessageType::Bye:
            DecodeBye(frame.payload);
            finish("closed by the client", false);
            return;
        case MessageType::Hello:
            protocolError("a second Hello");
            return;
        default:
            protocolError("unexpected " + MessageTypeName(frame.type));
            return;
    }
}

void ServerConnection::handleHello(const Frame& frame) {
    const HelloMessage hello = DecodeHello(frame.payload);
    // Refuses when the two version ranges do not overlap. If the server spoke 1 to 3 and the
    // client 2 to 5, they would overlap, and min(5, 3) = 3 would be chosen below.
    if (hello.highestVersion < kWireLowestVersion || hello.lowestVersion > kWireVersion) {
        refuse("Protocol versions " + std::to_string(hello.lowestVersion) + " to " +
               std::to_string(hello.highestVersion) + " are not supported (this server speaks " +
               std::to_string(kWireLowestVersion) + " to " + std::to_string(kWireVersion) + ")");
        return;
    }
    if (!ServerObject::Names(hello.serverGuid, hello.serverName)) {
        const std::string& asked = hello.serverGuid.empty() ? hello.serverName : hello.serverGuid;
        refuse("Server object '" + asked + "' is not registered on this server");
        return;
    }
    // Created only after both checks, so a refused client never counts as connected.
    object_ = std::make_unique<ServerObject>(cache_, packetLimit_);
    WelcomeMessage welcome;
    welcome.version = std::min(hello.highestVersion, kWireVersion);
    welcome.description = kDescription;
    queueFrame(EncodeWelcome(welcome));
}

void ServerConnection::handleRecords(const Frame& frame) {
    const RecordsRequest request = DecodeGetRecords(frame.payload);
    ++requests_;
    ServerObject::Answer answer = object_->getRecords(request);
    // A request that fails is answered with an error frame, but closing_ stays unset: the client
    // may send another request on the same connection.
    if (answer.stream == nullptr) {
        LogLine("#" + std::to_string(id_) + " error: " + answer.error);
        queueFrame(EncodeError(answer.error));
        return;
    }
    PacketBeginMessage begin;
    begin.totalSize = answer.stream->size();
    begin.recordCount = answer.stream->recordCount();
    // Goes out before any chunk, since onWritable() makes chunks only when out_ is empty.
    queueFrame(EncodePacketBegin(begin));
    transfer_ = std::move(answer.stream);
    transferOffset_ = 0;
}

// Stops reading until everything queued has been sent; onWritable() turns it on again.
void ServerConnection::queueFrame(std::string frame) {
    OutItem item;
    item.head = std::move(frame);
    out_.push_back(std::move(item));
    reading_ = false;
}

// Closing is delayed until onWritable() has sent the text. The reason is kept for finish(), which
// runs at the end of the drain.
void ServerConnection::refuse(const std::string& text) {
    LogLine("#" + std::to_string(id_) + " error: " + text);
    queueFrame(EncodeError(text));
    closing_ = true;
    closingReason_ = "refused";
}

void ServerConnection::protocolError(const std::string& detail) {
    LogLine("#" + std::to_string(id_) + " error: protocol error: " + detail);
    queueFrame(EncodeError("Protocol error: " + detail));
    closing_ = true;
    closingReason_ = "protocol error";
}

// Queues the next piece of the packet as one frame. The body holds views into the stream, not
// copies, so the stream must outlive the item.
void ServerConnection::nextChunk() {
    OutItem item;
    item.head.resize(kFrameHeaderSize);
    const std::size_t n = transfer_->next(kMaxChunkPayload, item.body);
    // Written after next(), because the header carries the payload length, known only then.
    EncodeFrameHeader(MessageType::PacketChunk, static_cast<std::uint32_t>(n), item.head.data());
    item.bodyLength = n;
    out_.push_back(std::move(item));
    transferOffset_ += n;
    // The test for n == 0 ends the transfer when the stream gives nothing more; otherwise the send
    // loop would go on making empty chunks.
    if (n == 0 || transferOffset_ >= transfer_->size()) {
        // The last chunk's slices still point into the stream: keep it until they are sent.
        finishedTransfer_ = std::move(transfer_);
    }
}

// Sends until the socket takes no more or nothing is left. A chunk is made only once out_ is
// empty, so a slow client does not pile up chunks.
void ServerConnection::onWritable(Clock::time_point now) {
    while (wantsWrite()) {
        if (out_.empty()) {
            nextChunk();
        }
        iovec iov[kMaxIovecs];
        std::size_t count = 0;
        for (std::size_t i = 0; i < out_.size() && count < kMaxIovecs; ++i) {
            const OutItem& item = out_[i];
            // Bytes of this item already sent, used up first on the head and then slice by slice.
            // With a head of 5 bytes, slices of 10 and 20 and 18 bytes sent, skip falls to 13,
            // then 3, and sending resumes at byte 3 of the second slice.
            std::size_t skip = item.sent;
            if (skip < item.head.size()) {
                iov[count++] =
                    iovec{const_cast<char*>(item.head.data() + skip), item.head.size() - skip};
                skip = 0;
            } else {
                skip -= item.head.size();
            }
            for (std::string_view slice : item.body) {
                if (count == kMaxIovecs) {
                    break;
                }
                if (skip >= slice.size()) {
                    skip -= slice.size();
                    continue;
                }
                iov[count++] = iovec{const_cast<char*>(slice.data() + skip), slice.size() - skip};
                skip = 0;
            }
        }
        msghdr message{};
        message.msg_iov = iov;
        message.msg_iovlen = count;
        // MSG_NOSIGNAL makes a vanished peer show up as an error here; otherwise SIGPIPE would by
        // default end the whole server.
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            finish(std::string("the client went away while an answer was sent (") +
                       std::strerror(errno) + ")",
                   true);
            return;
        }
        lastProgress_ = now;
        bytesSent_ += static_cast<std::uint64_t>(n);
        std::size_t left = static_cast<std::size_t>(n);
        // The kernel may take less than was offered. The bytes taken are charged to the items from
        // the front, and an item leaves the queue only when its head and body are both complete.
        while (left > 0) {
            OutItem& item = out_.front();
            const std::size_t itemLeft = item.head.size() + item.bodyLength - item.sent;
            const std::size_t take = std::min(left, itemLeft);
            item.sent += take;
            left -= take;
            if (item.sent == item.head.size() + item.bodyLength) {
                out_.pop_front();
            }
        }
    }
    // No slice is waiting any longer, so the stream they pointed into can go.
    if (out_.empty()) {
        finishedTransfer_.reset();
    }
    if (finished_) {
        return;
    }
    if (closing_) {
        ::shutdown(fd_, SHUT_WR);
        // The write side is shut, so the client reads the error text and then the end of the
        // stream. Reading is turned on again so that readable events reach drain().
        draining_ = true;
        drainUntil_ = now + std::chrono::milliseconds(kDrainMs);
        reading_ = true;
        drain();
        return;
    }
    reading_ = true;
    frameStarted_ = now;
}

// Returns when the socket is empty for now, and carries on at the next readable event. End of
// stream, a socket error or too many bytes finish the connection, with the reason stored when
// closing began.
void ServerConnection::drain() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            drained_ += static_cast<std::size_t>(n);
            if (drained_ > kMaxDrainBytes) {
                finish(closingReason_, true);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        finish(closingReason_, true);
        return;
    }
}

// The earliest of the time-outs that apply now. A client accepted at 0 s that leaves a frame half
// sent at 3 s, with limits of 10 s for the handshake and 30 s for a frame, is due at min(10, 33) =
// 10 s. An idle client between requests has no deadline.
ServerConnection::Clock::time_point ServerConnection::deadline() const {
    Clock::time_point at = Clock::time_point::max();
    if (finished_) {
        return at;
    }
    if (draining_) {
        return drainUntil_;
    }
    if (object_ == nullptr) {
        at = std::min(at, accepted_ + std::chrono::milliseconds(timeouts_.handshakeMs));
    }
    if (wantsRead() && reader_.midFrame()) {
        at = std::min(at, frameStarted_ + std::chrono::milliseconds(timeouts_.partialFrameMs));
    }
    if (wantsWrite()) {
        at = std::min(at, lastProgress_ + std::chrono::milliseconds(timeouts_.stalledReplyMs));
    }
    return at;
}

void ServerConnection::onTimer(Clock::time_point now) {
    // Tests the deadline afresh, so a call that comes too early, or after progress has moved the
    // deadline, does nothing.
    if (finished_ || now < deadline()) {
        return;
    }
    if (draining_) {
        finish(closingReason_, true);
        return;
    }
    std::string why;
    // These cases repeat the conditions of deadline(); a time-out added there needs its text here.
    if (object_ == nullptr && now >= accepted_ + std::chrono::milliseconds(timeouts_.handshakeMs)) {
        why = "handshake not completed within " + Seconds(timeouts_.handshakeMs);
    } else if (wantsRead() && reader_.midFrame()) {
        why = "frame left half sent for " + Seconds(timeouts_.partialFrameMs);
    } else {
        why = "no byte of an answer taken for " + Seconds(timeouts_.stalledReplyMs);
    }
    // Skipped while an answer is under way: the text could land inside a partly sent frame and the
    // client would read it as part of that frame.
    if (!wantsWrite()) {
        // Tell a slow peer why it is dropped, if its socket takes the text at once.
        const std::string text = EncodeError("Timed out: " + why);
        (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    finish(why, true);
}

// The first reason stands; later calls change nothing. The queue is cleared before the streams are
// released because its slices point into them.
void ServerConnection::finish(const std::string& reason, bool error) {
    if (finished_) {
        return;
    }
    finished_ = true;
    finishedByError_ = error;
    reason_ = reason;
    out_.clear();
    transfer_.reset();
    finishedTransfer_.reset();
}

}  // namespace kodrun::server
