#pragma once
// The client's connection to the application server (`SocketConnection1`). It holds the host
// ("name", "name:port" or "[v6-address]:port", port 211 by default), the identifier and name
// of the server object to create, and, while connected, the transport and the server object.
//
// Threads: the socket work (connect, requests, answers) runs in a worker thread that the
// connection owns; every public method except cancel() is called from one thread, the owner's
// (the window's). connect(), getRecords() and getPacket() wait for the worker's answer; while
// they wait they call the wait hook, when one is set, about every 10 ms (to let window messages
// run and show the progress), and once more at the end of a request that it saw under way;
// without one they just block. While connected and idle, the
// worker watches the server: when it goes away the connection notes it and tells the health
// listener at once (from the worker thread); the owner then calls checkPeer(), which reports
// it. The provider clients are told only on the owner's thread.
//
// Errors are raised as kodrun::Error with the text the user sees:
//   "Windows socket error: <system text> (<code>), on API '<call>'" for lookup, connect and
//   socket failures (the call is 'connect' for the host lookup too);
//   the server's own error text, as it comes (cut at 4 KB);
//   "Error reading from socket" when the server drops the connection, or when cancel() ends a
//   connect or request; the connection is then disconnected by itself and every attached
//   provider client drops its link.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/AppServerLink.h"
#include "os/Memory.h"

namespace kodrun {

namespace wire {
class TcpTransport;
}

class SocketConnection : public AppServerLink {
  public:
    SocketConnection();
    // Says goodbye to the server when connected, closes the transport without notifying
    // anyone (the owner goes away with its sets) and ends the worker.
    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Host; used as it is given (not trimmed). Takes effect at the next connect.
    void setHost(std::string host) override;
    const std::string& host() const override;
    // ServerGUID, "{B1AEC503-21E4-11D7-8222-0080AD91448C}" by default.
    void setServerGUID(std::string guid);
    const std::string& serverGUID() const;
    // ServerName, "Vizivozez.SRV" by default; sent only when the identifier is empty.
    void setServerName(std::string name);
    const std::string& serverName() const;

    // True exactly while a server object is held; no network traffic.
    bool connected() const override;
    // Looks the host up (first address), opens the transport, has the server object created.
    // Nothing when already connected. On failure nothing is held and the error is raised.
    void connect() override;
    // Every attached provider client drops its link (and is attached no more), the server
    // object is released and the transport closed. Nothing when not connected.
    void disconnect() override;

    // One records request. Connects first when not connected. Returns the packet's bytes in
    // the record-set file format; the caller decodes it (which checks its checksum).
    std::string getRecords(const RecordsRequest& request) override;
    // The same, decoded straight from the memory it was received into (no copy).
    Packet getPacket(const RecordsRequest& request) override;
    // The same, handing each piece of the packet to `received` as it arrives, in order, on
    // the connection's worker thread (while the caller waits); an error it raises ends the
    // request as a dropped connection does. The packet is checked only at its end: a caller
    // that writes the pieces somewhere keeps them only when this returns.
    using PieceSink = std::function<void(const char* data, std::size_t size)>;
    Packet getPacket(const RecordsRequest& request, const PieceSink& received);

    void attach(ProviderClient* client) override;
    void detach(ProviderClient* client) override;

    void setWaitHook(LinkWaitHook hook) override;
    // Any thread: a connect or request under way fails at once as a dropped connection does.
    void cancel() override;
    // The request under way (or the last one): its provider, bytes received and announced.
    LinkProgress progress() const;

    // Called from the worker thread when the server has gone away from an idle connection.
    // Set before connecting; the listener must only hand the news to the owner's thread.
    void setHealthListener(std::function<void()> listener);
    // When the server has gone away from the idle connection, or sent something unasked:
    // disconnects as above and raises "Error reading from socket" (or the invalid-data text).
    // Does nothing when the server is still there or when not connected.
    void checkPeer();

    // The largest packet size a server may announce: half of the machine's physical memory
    // by default. A test seam, as the time-outs below.
    void setMaxPacketSize(std::uint64_t bytes);
    std::uint64_t maxPacketSize() const { return maxPacketSize_; }
    // Time-outs in milliseconds: connecting (20 s) and a reply that sends no byte (60 s).
    void setTimeouts(int connectMs, int replyMs);

  private:
    struct FrameHead;
    // Runs `job` in the worker and waits for it as described above (without the hook when
    // not `hooked`: the goodbye and the close, which never wait for the server); rethrows its
    // error.
    void runInWorker(std::function<void()> job, bool hooked = true);
    // A call from inside the wait hook: refused with "The connection is busy ...".
    void refuseWhileWaiting() const;
    void workerMain();
    void watchIdle();
    void failIfCancelled();
    void handshake();
    os::GrowableBuffer fetch(const RecordsRequest& request, const PieceSink* received = nullptr);
    void dropConnection();  // notifies the provider clients, releases the object, closes
    void sendAll(const std::string& bytes);
    // `progressAt`: the bytes are those of a packet from that offset on, and count as received
    // as they arrive.
    static constexpr std::uint64_t kNoProgress = ~std::uint64_t{0};
    void receiveExact(char* data, std::size_t size, std::uint64_t progressAt = kNoProgress);
    FrameHead receiveHead();
    std::string receivePayload(const FrameHead& head);
    os::GrowableBuffer receivePacket(const std::string& beginPayload, const PieceSink* received);

    // Owner's thread.
    std::string host_;
    std::string serverGuid_;
    std::string serverName_;
    bool connected_ = false;
    bool waiting_ = false;  // runInWorker is under way (a nested call is refused)
    int connectTimeoutMs_;
    int replyTimeoutMs_;
    std::uint64_t maxPacketSize_;
    std::vector<ProviderClient*> clients_;
    LinkWaitHook waitHook_;

    // Shared with the worker.
    std::unique_ptr<wire::TcpTransport> transport_;  // lives as long as the connection
    mutable std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    std::function<void()> job_;
    bool jobDone_ = true;
    std::exception_ptr jobError_;
    bool stop_ = false;
    bool watching_ = false;  // connected and idle: the worker watches the server
    bool peerGone_ = false;  // the watch found the server gone
    std::string peerError_;  // and what to report
    std::function<void()> healthListener_;
    std::atomic<bool> cancelled_{false};
    std::atomic<std::uint64_t> requestNumber_{0};
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> announced_{0};
    std::string provider_;  // under mutex_
    std::thread worker_;
};

}  // namespace kodrun
