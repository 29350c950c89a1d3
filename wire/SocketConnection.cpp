/*
 * Runs the client side of a connection with one worker thread that does the socket work while the
 * owner's thread waits. connect(), fetch() and the closing paths pass jobs to runInWorker();
 * between jobs the worker watches the idle socket and notes when the peer goes. mutex_ guards the
 * job, the watch flags and the stored peer error, while the host, the client list and connected_
 * are used without it, on the owner's side. A broken exchange drops the connection, and the next
 * fetch() connects again.
 */
#include "wire/SocketConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "os/ThreadSignals.h"
#include "util/Error.h"
#include "wire/FrameCodec.h"
#include "wire/TcpTransport.h"
#include "wire/WireError.h"
#include "wire/WireMessages.h"
#include "wire/WireProtocol.h"
#include "wire/WireSocketError.h"

namespace kodrun {

using namespace kodrun::wire;

// A decoded frame header. payloadSize leaves out the type byte, so it is exactly the number of
// bytes still to be read for this frame.
struct SocketConnection::FrameHead {
    std::uint8_t type = 0;
    std::uint32_t payloadSize = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting owner calls its wait hook.
constexpr auto kWaitHookInterval = std::chrono::milliseconds(10);

// The server closed or reset the connection, or the wait for it was cancelled.
[[noreturn]] void RaiseDropped() {
    throw Error(kErrorReadingFromSocket);
}

// The limit follows the machine, half of its physical memory, and falls back to the fixed constant
// when that half comes out as 0.
std::uint64_t DefaultMaxPacketSize() {
    const std::uint64_t half = os::PhysicalMemoryBytes() / 2;
    return half > 0 ? half : kMaxPacketSize;
}

}  // namespace

SocketConnection::SocketConnection()
    : serverGuid_(kServerGuid),
      serverName_(kServerName),
      connectTimeoutMs_(kConnectTimeoutMs),
      replyTimeoutMs_(kReplyTimeoutMs),
      maxPacketSize_(DefaultMaxPacketSize()),
      transport_(std::make_unique<TcpTransport>()) {
    // Started in the body, when every member the thread uses has been constructed.
    worker_ = std::thread([this] { workerMain(); });
}

// The worker must be gone before this thread uses the transport itself. stop_ is set first, then
// wake() ends a wait inside the transport and the notification ends one on workCv_. The goodbye
// after the join is a single sendSome() whose result is ignored, so a full socket cannot hold up
// destruction.
SocketConnection::~SocketConnection() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    transport_->wake();
    workCv_.notify_all();
    worker_.join();
    if (connected_) {
        const std::string bye = EncodeBye();
        try {
            (void)transport_->sendSome(bye.data(), bye.size());
        } catch (const std::exception&) {
            // Gone already: nothing to say goodbye to.
        }
    }
    transport_->close();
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

void SocketConnection::setMaxPacketSize(std::uint64_t bytes) {
    maxPacketSize_ = bytes;
}

// The hook runs on the thread that waits in runInWorker(), not on the worker.
void SocketConnection::setWaitHook(LinkWaitHook hook) {
    waitHook_ = std::move(hook);
}

void SocketConnection::setHealthListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    healthListener_ = std::move(listener);
}

// The counters are loaded one by one without the lock, so a snapshot taken during a transfer can
// mix neighbouring moments. The lock taken here is also why callers must not hold mutex_.
LinkProgress SocketConnection::progress() const {
    LinkProgress p;
    p.request = requestNumber_.load();
    p.received = received_.load();
    p.total = announced_.load();
    std::lock_guard lock(mutex_);
    p.provider = provider_;
    return p;
}

// Sets the flag before the wake-up, so that the awakened wait finds it in failIfCancelled()
// instead of going on waiting. The call returns at once; the waiting request raises its error when
// the worker has ended the job.
void SocketConnection::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (jobDone_)
            return;  // nothing under way
        cancelled_ = true;
    }
    transport_->wake();
}

// --- the worker ------------------------------------------------------------------------

void SocketConnection::refuseWhileWaiting() const {
    // waiting_ stays true while the wait hook runs, so a hook that starts another request is
    // refused here and cannot overwrite the state of the job under way.
    if (waiting_)
        throw Error("The connection is busy with another request");
}

// Hands one job to the worker and blocks until it has ended, calling the wait hook about every
// kWaitHookInterval if hooked. The job's exception travels in jobError_ and is rethrown here,
// after waiting_ is cleared, so that a handler can run another job at once, as dropConnection()
// does for its close.
void SocketConnection::runInWorker(std::function<void()> job, bool hooked) {
    refuseWhileWaiting();
    waiting_ = true;
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        jobDone_ = false;
        jobError_ = nullptr;
        cancelled_ = false;
        // Cleared in the same locked step that sets the job, so a watch that has just met the end
        // of the connection sees that a job has taken over.
        watching_ = false;
    }
    transport_->wake();  // out of the idle watch
    workCv_.notify_all();
    std::exception_ptr error;
    bool hookCalled = false;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!waitHook_ || !hooked) {
                doneCv_.wait(lock, [this] { return jobDone_; });
                break;
            }
            if (doneCv_.wait_for(lock, kWaitHookInterval, [this] { return jobDone_; }))
                break;
            // The hook must run unlocked: progress() and cancel() take the same mutex.
            lock.unlock();
            hookCalled = true;
            try {
                waitHook_(progress());
            } catch (...) {
                // The hook must not leave the wait while the worker still works: end the work
                // first, then raise what the hook raised.
                cancel();
                lock.lock();
                doneCv_.wait(lock, [this] { return jobDone_; });
                lock.unlock();
                waiting_ = false;
                throw;
            }
            lock.lock();
        }
        error = jobError_;
        jobError_ = nullptr;
    }
    waiting_ = false;
    if (error)
        std::rethrow_exception(error);
    // A waiter that has seen the work under way sees its end too (a whole packet).
    if (hookCalled && waitHook_)
        waitHook_(progress());
}

// Each round looks for a stop, then a job, then the idle watch, and sleeps only if there is none.
// The wait needs no predicate, because the loop tests all three again under the lock after any
// wake-up, a spurious one included.
void SocketConnection::workerMain() {
    os::HoldSignalsInThisThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        if (job_) {
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            // The job runs unlocked, so that cancel() and progress() can get at the mutex
            // meanwhile.
            lock.unlock();
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            jobError_ = error;
            jobDone_ = true;
            doneCv_.notify_all();
            continue;
        }
        if (watching_) {
            lock.unlock();
            watchIdle();
            lock.lock();
            continue;
        }
        workCv_.wait(lock);
    }
}

// Connected and idle: the server sends nothing unasked, so the transport becoming readable
// means it has gone (or broken the protocol).
void SocketConnection::watchIdle() {
    std::string error;
    try {
        if (transport_->wait(false, -1) != Transport::Ready::Yes)
            return;  // woken: a job, or the end
        char byte = 0;
        // Zero bytes means nothing to read after all; workerMain() then enters the watch again if
        // watching_ still holds.
        if (transport_->receiveSome(&byte, 1) == 0)
            return;
        error = kInvalidDataPrefix + std::string("data sent unasked");
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        if (!watching_)
            return;  // a job came first; it meets the same end itself
        watching_ = false;
        peerGone_ = true;
        peerError_ = error;
        listener = healthListener_;
    }
    // Called without the lock, but on the worker thread. A listener must not start a request or
    // disconnect from here, as runInWorker() would then wait for the very thread it is called on.
    if (listener)
        listener();
}

// Raises a cancel as the same error as a lost connection. In fetch() this drops the link, which is
// needed because a reply left half read would put the stream out of step with the frames.
void SocketConnection::failIfCancelled() {
    bool stopping;
    {
        std::lock_guard lock(mutex_);
        stopping = stop_;
    }
    if (cancelled_ || stopping)
        RaiseDropped();
}

// --- connect and disconnect ------------------------------------------------------------

void SocketConnection::connect() {
    if (connected_)
        return;
    refuseWhileWaiting();
    // Copied, so that the job keeps its values even if the wait hook calls setHost() or
    // setTimeouts() meanwhile.
    const std::string host = host_;
    const int timeoutMs = connectTimeoutMs_;
    {
        std::lock_guard lock(mutex_);
        peerGone_ = false;
        peerError_.clear();
    }
    runInWorker([this, host, timeoutMs] {
        try {
            transport_->open(host, kDefaultPort, timeoutMs, [this] {
                std::lock_guard lock(mutex_);
                return cancelled_ || stop_;
            });
            // Catches a cancel that arrives just as open() succeeds, before anything is sent.
            failIfCancelled();
            handshake();
        } catch (const WireError& e) {
            transport_->close();
            throw Error(kInvalidDataPrefix + std::string(e.what()));
        } catch (...) {
            transport_->close();
            throw;
        }
    });
    // Reached only after a completed handshake; on failure the job has closed the transport and
    // runInWorker() has thrown.
    connected_ = true;
    {
        std::lock_guard lock(mutex_);
        watching_ = true;
    }
    workCv_.notify_all();
}

// Sends one Hello and accepts one of two answers: Welcome, with a version from kWireLowestVersion
// to kWireVersion, or Error, whose text is raised unchanged. Anything else is a WireError, to
// which connect() adds kInvalidDataPrefix.
void SocketConnection::handshake() {
    HelloMessage hello;
    hello.serverGuid = serverGuid_;
    // The identifier names the object to create; the name is sent only without one.
    if (serverGuid_.empty())
        hello.serverName = serverName_;
    sendAll(EncodeHello(hello));
    const FrameHead head = receiveHead();
    const std::string payload = receivePayload(head);
    switch (static_cast<MessageType>(head.type)) {
        case MessageType::Welcome: {
            const WelcomeMessage welcome = DecodeWelcome(payload);
            if (welcome.version < kWireLowestVersion || welcome.version > kWireVersion)
                throw WireError("protocol version " + std::to_string(welcome.version) +
                                " was not offered");
            return;
        }
        case MessageType::Error:
            throw Error(DecodeError(payload));
        default:
            throw WireError("unexpected " + MessageTypeName(head.type) + " in the handshake");
    }
}

// Sends a goodbye as a job without the hook, then drops the link whether or not it went out.
// Inside a wait hook the goodbye is left out, as runInWorker() would refuse the job.
void SocketConnection::disconnect() {
    if (!connected_)
        return;
    // Out of the watch before the transport is touched here.
    if (!waiting_) {
        try {
            runInWorker(
                [this] {
                    const std::string bye = EncodeBye();
                    (void)transport_->sendSome(bye.data(), bye.size());
                },
                false);
        } catch (const std::exception&) {
            // A server that has gone needs no goodbye.
        }
    }
    dropConnection();
}

void SocketConnection::dropConnection() {
    {
        std::lock_guard lock(mutex_);
        watching_ = false;
        peerGone_ = false;
        peerError_.clear();
    }
    // The worker is idle or in its watch, which the wake-up ends before the close.
    if (!waiting_) {
        try {
            runInWorker([this] { transport_->close(); }, false);
        } catch (const std::exception&) {
        }
    }
    // Walks a copy, because providerLinkDropped() may change clients_. With A, B and C attached,
    // if the call to A detaches B, the search skips B and the loop still reaches C.
    const std::vector<ProviderClient*> clients = clients_;
    for (ProviderClient* client : clients) {
        if (std::find(clients_.begin(), clients_.end(), client) != clients_.end())
            client->providerLinkDropped();
    }
    // None of them holds a link any more: a later drop concerns only those attached since
    // (and never one that has gone away in between).
    clients_.clear();
    connected_ = false;
}

// Turns a loss noted by watchIdle() into an exception on the caller's thread. The text is copied
// first, since dropConnection() clears peerError_.
void SocketConnection::checkPeer() {
    if (!connected_)
        return;
    std::string error;
    {
        std::lock_guard lock(mutex_);
        if (!peerGone_)
            return;
        error = peerError_;
    }
    dropConnection();
    throw Error(error);
}

// --- requests --------------------------------------------------------------------------

os::GrowableBuffer SocketConnection::fetch(const RecordsRequest& request,
                                           const PieceSink* received) {
    refuseWhileWaiting();  // before anything changes: the request under way goes on
    if (!connected_)
        connect();
    // A loss noted while idle fails this request and is not mended silently; the next fetch()
    // finds connected_ false and connects anew.
    std::string gone;
    {
        std::lock_guard lock(mutex_);
        if (peerGone_)
            gone = peerError_;
        provider_ = request.provider;
    }
    if (!gone.empty()) {
        dropConnection();
        throw Error(gone);
    }
    ++requestNumber_;
    received_ = 0;
    announced_ = 0;
    // An Error reply is a complete answer that leaves the stream at a frame boundary. Its text is
    // therefore carried out of the job in this variable and raised at the end, with the connection
    // kept and watched again.
    std::string serverError;
    os::GrowableBuffer packet;
    try {
        // Capturing locals by reference works because runInWorker() neither returns nor throws
        // while the job is still running.
        runInWorker([&] {
            sendAll(EncodeGetRecords(request));
            const FrameHead head = receiveHead();
            if (head.type != static_cast<std::uint8_t>(MessageType::Error) &&
                head.type != static_cast<std::uint8_t>(MessageType::PacketBegin))
                throw WireError("unexpected " + MessageTypeName(head.type) +
                                " in answer to a records request");
            const std::string payload = receivePayload(head);
            if (head.type == static_cast<std::uint8_t>(MessageType::Error))
                serverError = DecodeError(payload);
            else
                packet = receivePacket(payload, received);
        });
    } catch (const WireError& e) {
        dropConnection();
        throw Error(kInvalidDataPrefix + std::string(e.what()));
    } catch (...) {
        // An exception from the wait hook ends here too, so a hook that throws costs the
        // connection.
        dropConnection();
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        watching_ = true;
    }
    workCv_.notify_all();
    if (!serverError.empty())
        throw Error(serverError);
    return packet;
}

std::string SocketConnection::getRecords(const RecordsRequest& request) {
    const os::GrowableBuffer packet = fetch(request);
    return std::string(packet.data() ? packet.data() : "", packet.size());
}

Packet SocketConnection::getPacket(const RecordsRequest& request) {
    return getPacket(request, nullptr);
}

Packet SocketConnection::getPacket(const RecordsRequest& request, const PieceSink& received) {
    // An empty sink becomes a null pointer, which is what receivePacket() tests before each call.
    os::GrowableBuffer packet = fetch(request, received ? &received : nullptr);
    if (packet.size() == 0)
        return Packet();
    return Packet::decode(std::move(packet));
}

// Reads chunk frames until the announced total is reached; a total of 0 expects no chunk and gives
// an empty buffer. The limit maxPacketSize_ goes to the decoding of the announcement, before any
// chunk is read.
os::GrowableBuffer SocketConnection::receivePacket(const std::string& beginPayload,
                                                   const PieceSink* received) {
    const PacketBeginMessage begin = DecodePacketBegin(beginPayload, maxPacketSize_);
    announced_ = begin.totalSize;
    // The buffer grows as the chunks come, never ahead of them: a server that announces
    // more than it sends costs no more memory than what it sent.
    os::GrowableBuffer packet;
    while (packet.size() < begin.totalSize) {
        const FrameHead head = receiveHead();
        if (head.type != static_cast<std::uint8_t>(MessageType::PacketChunk))
            throw WireError("unexpected " + MessageTypeName(head.type) + " inside a packet");
        // With 1000 bytes announced and 900 in, a chunk may carry 1 to 100. The subtraction cannot
        // wrap, since the loop runs only while the packet is short of the total. An empty chunk is
        // refused because it would bring the loop no nearer to its end.
        if (head.payloadSize == 0 || head.payloadSize > begin.totalSize - packet.size())
            throw WireError("packet chunk does not fit the announced size");
        const std::size_t at = packet.size();
        packet.resize(at + head.payloadSize);
        receiveExact(packet.data() + at, head.payloadSize, at);
        // The sink runs on the worker thread and sees pieces before the whole packet has arrived,
        // so it may have handled some of a packet that then fails. It should not keep the pointer,
        // as the buffer is resized for the next chunk.
        if (received)
            (*received)(packet.data() + at, head.payloadSize);
    }
    return packet;
}

// Ignores null and duplicates, so a client is told of a drop once. The pointers are not owned: a
// client has to detach before it is destroyed, or dropConnection() would call into a dead object.
void SocketConnection::attach(ProviderClient* client) {
    if (client != nullptr && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
}

void SocketConnection::detach(ProviderClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

// --- bytes (worker thread) ---------------------------------------------------------------

namespace {

// Waits for the transport as a reply is waited for: a wake-up that is not a cancel goes on
// waiting; no byte within `timeoutMs` is a time-out of `api`.
template <typename FailIfCancelled>
void AwaitReady(Transport& transport, bool write, int timeoutMs, const char* api,
                FailIfCancelled failIfCancelled) {
    // Fixed once, so wake-ups do not extend the wait: with 5000 ms allowed and a wake-up after
    // 2000, the next wait gets at most 3000.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A deadline already passed gives 0, not a negative number such as the one watchIdle()
        // passes for its open-ended wait.
        switch (transport.wait(write, static_cast<int>(std::max<long long>(0, left.count())))) {
            case Transport::Ready::Yes:
                return;
            case Transport::Ready::TimedOut:
                RaiseSocketError(ETIMEDOUT, api);
            case Transport::Ready::Woken:
                failIfCancelled();
                break;
        }
    }
}

}  // namespace

// Sends in as many parts as the transport accepts; a count of 0 means it takes nothing at the
// moment. Each wait starts with the full replyTimeoutMs_, so the limit applies to a stall and not
// to the whole transfer.
void SocketConnection::sendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        failIfCancelled();
        const std::size_t n = transport_->sendSome(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        AwaitReady(*transport_, true, replyTimeoutMs_, "send", [this] { failIfCancelled(); });
    }
}

// Fills exactly size bytes or throws. progressAt is the offset of this piece in the packet: at
// 4096 with 100 bytes done, received_ becomes 4196. With kNoProgress the counter is left alone.
void SocketConnection::receiveExact(char* data, std::size_t size, std::uint64_t progressAt) {
    std::size_t done = 0;
    while (done < size) {
        failIfCancelled();
        const std::size_t n = transport_->receiveSome(data + done, size - done);
        if (n > 0) {
            done += n;
            if (progressAt != kNoProgress)
                received_ = progressAt + done;
            continue;
        }
        AwaitReady(*transport_, false, replyTimeoutMs_, "recv", [this] { failIfCancelled(); });
    }
}

// Reads the header alone, so that callers can refuse a wrong type or size before they take memory
// for the payload.
SocketConnection::FrameHead SocketConnection::receiveHead() {
    char bytes[kFrameHeaderSize];
    receiveExact(bytes, sizeof bytes);
    FrameHead head;
    // A body length of 1 gives an empty payload; 0 has already raised, so the subtraction cannot
    // wrap.
    head.payloadSize = DecodeFrameLength(bytes, kMaxFrameBody) - kFrameTypeSize;
    head.type = static_cast<std::uint8_t>(bytes[kFrameLengthSize]);
    return head;
}

// Must directly follow receiveHead() for the same frame, which has already held the size allocated
// here to kMaxFrameBody.
std::string SocketConnection::receivePayload(const FrameHead& head) {
    std::string payload(head.payloadSize, '\0');
    receiveExact(payload.data(), payload.size());
    return payload;
}

}  // namespace kodrun
