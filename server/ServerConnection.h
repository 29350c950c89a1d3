#pragma once
// One client connection of the server: reads one request frame at a time (never more than
// the request limit), answers through its server object, and sends packets in chunk frames
// straight from the shared packet bytes (PacketStream). While an answer is being sent nothing more
// is read. Time-outs: the handshake, a frame left half sent, an answer that is not taken.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/PacketCache.h"
#include "server/PacketStream.h"
#include "server/ServerObject.h"
#include "server/ServerTimeouts.h"
#include "wire/FrameCodec.h"
#include "wire/FrameReader.h"

namespace kodrun::server {

class ServerConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // `packetLimit`: the largest packet a records request is answered with.
    ServerConnection(int fd, std::uint64_t id, std::string peer, PacketCache& cache,
                     const ServerTimeouts& timeouts, std::uint64_t packetLimit,
                     Clock::time_point now);
    ~ServerConnection();  // closes the socket
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    int fd() const { return fd_; }
    std::uint64_t id() const { return id_; }
    const std::string& peer() const { return peer_; }

    void onReadable(Clock::time_point now);
    void onWritable(Clock::time_point now);
    // Drops the connection when one of its time-outs has passed.
    void onTimer(Clock::time_point now);
    // The earliest instant at which a time-out may fire; Clock::time_point::max() for none.
    Clock::time_point deadline() const;

    bool wantsRead() const { return !finished_ && reading_; }
    bool wantsWrite() const { return !finished_ && (!out_.empty() || transfer_ != nullptr); }
    bool finished() const { return finished_; }
    // Why it finished ("closed by the client", an error ...), for the log.
    const std::string& reason() const { return reason_; }
    bool finishedByError() const { return finishedByError_; }
    std::uint64_t requests() const { return requests_; }
    std::uint64_t bytesSent() const { return bytesSent_; }

  private:
    struct OutItem {
        std::string head;                    // a whole small frame, or the header of a chunk frame
        std::vector<std::string_view> body;  // a chunk frame's payload: slices of the packet
        std::size_t bodyLength = 0;
        std::size_t sent = 0;  // bytes of head + body already sent
    };

    void handle(const wire::Frame& frame, Clock::time_point now);
    void handleHello(const wire::Frame& frame);
    void handleRecords(const wire::Frame& frame);
    void queueFrame(std::string frame);
    void refuse(const std::string& text);  // Error frame, then close
    void protocolError(const std::string& detail);
    void finish(const std::string& reason, bool error);
    void nextChunk();
    void drain();

    int fd_;
    std::uint64_t id_;
    std::string peer_;
    PacketCache& cache_;
    ServerTimeouts timeouts_;
    std::uint64_t packetLimit_;
    wire::FrameReader reader_;
    std::unique_ptr<ServerObject> object_;
    Clock::time_point accepted_;
    Clock::time_point frameStarted_;
    Clock::time_point lastProgress_;
    bool reading_ = true;
    bool closing_ = false;  // close once the queued frames are sent
    std::string closingReason_;
    bool draining_ = false;  // the error text is sent; reading and dropping until EOF
    Clock::time_point drainUntil_;
    std::size_t drained_ = 0;
    bool finished_ = false;
    bool finishedByError_ = false;
    std::string reason_;
    std::deque<OutItem> out_;
    std::unique_ptr<PacketStream> transfer_;  // the packet being sent in chunk frames
    std::uint64_t transferOffset_ = 0;
    // All chunks queued: the stream is kept until they are sent (they point into it).
    std::unique_ptr<PacketStream> finishedTransfer_;
    std::uint64_t requests_ = 0;
    std::uint64_t bytesSent_ = 0;
};

}  // namespace kodrun::server
