// The client's connection against scripted servers: handshake, packets in chunks, the
// server's error texts, a server that vanishes or misbehaves, and the socket error texts.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FakeServer.h"
#include "util/Error.h"
#include "wire/SocketConnection.h"
#include "wire/WireMessages.h"
#include "wire/WirePayloadWriter.h"

namespace kodrun {
namespace {

using test::AcceptHandshake;
using test::FakeServer;
using test::ReadFrame;
using test::ReadToEnd;
using test::SendBytes;
using namespace kodrun::wire;

// A client that records its dropped links. Connection code calls it back from inside disconnect(),
// getRecords() and checkPeer(), on the thread that made the call, so a plain int is enough for the
// count.
class CountingClient : public ProviderClient {
  public:
    void providerLinkDropped() override {
        ++drops;
        // onDrop is optional, and calling an empty std::function would throw
        // std::bad_function_call.
        if (onDrop) {
            onDrop();
        }
    }
    int drops = 0;
    std::function<void()> onDrop;
};

// The members are filled by position: provider, count, fieldDefinitions, reset. The first test
// checks these same values after the server has decoded them: -1, true, false.
RecordsRequest AllOf(const char* provider) {
    return RecordsRequest{provider, -1, true, false};
}

// Turns a failure into a string, so that one EXPECT_EQ checks both that the action threw and what
// it said. Just kodrun::Error is caught; another exception leaves the helper and fails the test.
// An action that succeeds gives "(no error)", which matches none of the expected texts.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Polls every 2 ms until the condition holds. The condition is tested before the deadline, so it
// is evaluated at least once even with a timeout of 0. It runs on the test's thread, so whatever
// another thread changes for it has to be atomic.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One PacketChunk frame. Tests join several of these strings to send more than one frame in a
// single write.
std::string Chunk(const std::string& bytes) {
    return EncodeFrame(MessageType::PacketChunk, bytes);
}

// Makes the start of a frame and no payload: a four-byte length, then the type byte. The length
// counts the type byte too, so a payload of 1048576 bytes gives a body of 1048577, the largest
// accepted. A test can thus announce an oversized body without sending it.
std::string RawFrameHeader(std::uint32_t body, MessageType type) {
    WirePayloadWriter w;
    w.u32(body);
    std::string out = w.bytes();
    out.push_back(static_cast<char>(type));
    return out;
}

// Writes the PacketBegin payload by hand, eight bytes of size and four of record count, so a test
// can announce a size that the client is meant to refuse. The count stays 0, which the client
// accepts: the case at the limit gets as far as reading chunks.
std::string RawPacketBegin(std::uint64_t size) {
    WirePayloadWriter w;
    w.u64(size);
    w.u32(0);
    return EncodeFrame(MessageType::PacketBegin, w.bytes());
}

// A server that completes the handshake, reads one request and then runs `answer`.
FakeServer::Script AnswerWith(std::function<void(int)> answer) {
    // The callable is moved into the script, which then owns it; what that callable itself
    // captured by reference must still outlive the server.
    return [answer = std::move(answer)](int fd) {
        Frame request;
        // The order matters: the request comes only after the welcome. If either step fails the
        // script just returns, and the client's own error then shows in the test.
        if (!AcceptHandshake(fd) || !ReadFrame(fd, request)) {
            return;
        }
        // When `answer` returns the script is over and the client sees the connection end. An
        // empty answer therefore stands for a server that closes without replying, and one that
        // should keep the link has to block, usually in ReadToEnd.
        answer(fd);
    };
}

void CloseWithReset(int fd) {
    // Lingering switched on with a time of 0 makes the later close send a reset instead of an
    // orderly end. Nothing is closed here; that happens once the script has returned.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

TEST(SocketConnection, SendsTheServerIdentifierAndJoinsThePacketChunks) {
    HelloMessage seen;
    RecordsRequest asked;
    // 70003 bytes, sent below as chunks of 1, 1000 and 69002. The different ending makes a lost
    // tail or a last chunk joined out of order visible, which a run of equal letters would hide.
    const std::string packet = std::string(70000, 'p') + "end";
    FakeServer server([&](int fd) {
        Frame hello;
        // A failed ASSERT inside the lambda leaves the script, not the test: the failure is
        // recorded, and the client then meets a closed connection.
        ASSERT_TRUE(ReadFrame(fd, hello));
        seen = DecodeHello(hello.payload);
        SendBytes(fd, EncodeWelcome(WelcomeMessage{}));
        Frame request;
        ASSERT_TRUE(ReadFrame(fd, request));
        asked = DecodeGetRecords(request.payload);
        SendBytes(fd, EncodePacketBegin({packet.size(), 3}) + Chunk(packet.substr(0, 1)) +
                          Chunk(packet.substr(1, 1000)) + Chunk(packet.substr(1001)));
        // Keeps the server's end open until the client disconnects, so the checks that follow the
        // answer see a live connection.
        ReadToEnd(fd);
    });
    SocketConnection connection;
    connection.setHost(server.host());
    EXPECT_FALSE(connection.connected());
    // A records request connects first when needed.
    EXPECT_EQ(connection.getRecords(AllOf("DataSetProviderFunc")), packet);
    EXPECT_TRUE(connection.connected());
    // No identifier was set on this connection, so this is the one it has by default.
    EXPECT_EQ(seen.serverGuid, "{B1AEC503-21E4-11D7-8222-0080AD91448C}");
    EXPECT_EQ(seen.serverName, "");  // the identifier names the object: no name is sent
    EXPECT_EQ(asked.provider, "DataSetProviderFunc");
    EXPECT_EQ(asked.count, -1);
    EXPECT_TRUE(asked.fieldDefinitions);
    EXPECT_FALSE(asked.reset);
    connection.disconnect();
    EXPECT_FALSE(connection.connected());
}

// The second case must set the empty identifier explicitly, since a new connection already has
// one. The name that then goes out is the connection's default, as the test sets none.
TEST(SocketConnection, TheServerNameIsSentOnlyWhenTheIdentifierIsEmpty) {
    struct Case {
        const char* guid;
        const char* sentGuid;
        const char* sentName;
    };
    const Case cases[] = {
        {"{B1AEC503-21E4-11D7-8222-0080AD91448C}", "{B1AEC503-21E4-11D7-8222-0080AD91448C}", ""},
        {"", "", "Vizivozez.SRV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        HelloMessage seen;
        // The server is declared before the connection, so at the end of each round the connection
        // is destroyed first and the script is not left waiting for its end.
        FakeServer server([&](int fd) {
            Frame hello;
            if (ReadFrame(fd, hello)) {
                seen = DecodeHello(hello.payload);
                SendBytes(fd, EncodeWelcome(WelcomeMessage{}));
                ReadToEnd(fd);
            }
        });
        SocketConnection connection;
        connection.setHost(server.host());
        connection.setServerGUID(c.guid);
        connection.connect();
        // Ends the script's ReadToEnd. The captured hello is compared after this, when the
        // exchange is over.
        connection.disconnect();
        EXPECT_EQ(seen.serverGuid, c.sentGuid);
        EXPECT_EQ(seen.serverName, c.sentName);
    }
}

// Uses one connection for two servers in turn. The first disconnect both notifies the client and
// takes it off the list, so the failure on the second server must leave its count at 1; a client
// still on the list would reach 2.
TEST(SocketConnection, AClientWhoseLinkWasDroppedIsNoLongerAttached) {
    CountingClient client;
    SocketConnection connection;
    {
        FakeServer first([](int fd) {
            AcceptHandshake(fd);
            ReadToEnd(fd);
        });
        connection.setHost(first.host());
        connection.connect();
        connection.attach(&client);
        // A disconnect asked for by the owner counts as a drop for the attached clients, just as a
        // lost server does.
        connection.disconnect();
        EXPECT_EQ(client.drops, 1);
    }
    // A later connection that drops (here the server goes before answering) notifies only
    // the clients attached to it since.
    FakeServer second(AnswerWith([](int) {}));
    connection.setHost(second.host());
    connection.connect();
    EXPECT_EQ(ErrorOf([&] { connection.getRecords(AllOf("DataSetProviderTop")); }),
              "Error reading from socket");
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(client.drops, 1);
}

TEST(SocketConnection, AnswersThatFailARecordsRequest) {
    struct Case {
        const char* name;
        std::function<void(int)> answer;
        std::string error;
        // True for the cases where the server answers with an Error message: that is a complete
        // reply, so the stream is still in step and the link can be used again. After a lost,
        // refused or half-read answer it is not, and the connection is dropped.
        bool staysConnected;
    };
    // Goes out through EncodeFrame, because EncodeError would cut the text to 4096 bytes itself
    // and the client's own cut would not be tested. Of the 5000 letters 4096 must remain.
    const std::string longText(5000, 'e');
    const std::uint64_t limit = SocketConnection().maxPacketSize();
    // A limit of 0 would make the case at the limit announce an empty packet, which the decoder
    // refuses for another reason.
    ASSERT_GT(limit, 0u);
    const std::vector<Case> cases = {
        {"the server's error text", [](int fd) { SendBytes(fd, EncodeError("Provider failed")); },
         "Provider failed", true},
        {"a long error text is cut at 4 KB",
         [&](int fd) { SendBytes(fd, EncodeFrame(MessageType::Error, longText)); },
         std::string(4096, 'e'), true},
        {"closed before answering", [](int) {}, "Error reading from socket", false},
        {"closed in the middle of the packet",
         [](int fd) {
             // 100 of the 1000 announced bytes arrive before the script returns, so the client is
             // still waiting for 900 when the connection ends. It must report a failure and not
             // hand over the part it has.
             SendBytes(fd, EncodePacketBegin({1000, 1}) + Chunk(std::string(100, 'x')));
         },
         "Error reading from socket", false},
        {"reset in the middle of the packet",
         [](int fd) {
             SendBytes(fd, EncodePacketBegin({1000, 1}) + Chunk(std::string(100, 'x')));
             // Must come before the script returns, since the option takes effect at the close.
             // The client is expected to report a reset with the same text as an orderly end.
             CloseWithReset(fd);
         },
         "Error reading from socket", false},
        // The limit is half of the machine's memory, not the protocol's 1 GiB; memory is
        // taken as the chunks come, so announcing the limit and sending little costs little.
        {"a packet announced over the limit",
         [&](int fd) { SendBytes(fd, RawPacketBegin(limit + 1)); },
         "Invalid data from the application server: announced packet size of " +
             std::to_string(limit + 1) + " bytes is out of range",
         false},
        {"a packet announced at the limit, then the end",
         [&](int fd) { SendBytes(fd, RawPacketBegin(limit) + Chunk(std::string(100, 'x'))); },
         "Error reading from socket", false},
        {"a chunk past the announced size",
         [](int fd) {
             // Eleven bytes against an announced ten: the smallest excess, so a check that is off
             // by one would let it through.
             SendBytes(fd, EncodePacketBegin({10, 1}) + Chunk(std::string(11, 'x')));
         },
         "Invalid data from the application server: packet chunk does not fit the announced size",
         false},
        {"a frame over the limit",
         [](int fd) { SendBytes(fd, RawFrameHeader(kMaxFrameBody + 1, MessageType::PacketChunk)); },
         "Invalid data from the application server: frame of 1048578 bytes exceeds the limit of "
         "1048577",
         false},
        {"another message instead of the answer",
         [](int fd) { SendBytes(fd, EncodeWelcome(WelcomeMessage{})); },
         "Invalid data from the application server: unexpected Welcome in answer to a records "
         "request",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(AnswerWith([&](int fd) {
            c.answer(fd);
            if (c.staysConnected) {
                // Without this the script would end and close the link, and the check that the
                // connection survives an Error answer would race with that close.
                ReadToEnd(fd);
            }
        }));
        SocketConnection connection;
        connection.setHost(server.host());
        connection.connect();
        CountingClient client;
        connection.attach(&client);
        EXPECT_EQ(ErrorOf([&] { connection.getRecords(AllOf("DataSetProviderTop")); }), c.error);
        EXPECT_EQ(connection.connected(), c.staysConnected);
        // A dropped link is told exactly once, and an Error answer is not told as a drop at all.
        EXPECT_EQ(client.drops, c.staysConnected ? 0 : 1);
        // Where the link survived, the client is still on the list, and it is destroyed before the
        // connection, so it must be taken off first. In the other cases the drop has already
        // removed it, and detaching it again has to be harmless.
        connection.detach(&client);
        connection.disconnect();
    }
}

// The server reads on but stays silent and keeps its end open, so nothing but the client's own
// limit can end the wait. The second argument of setTimeouts is the limit for a reply, here 200
// ms. The link is given up as well: an answer arriving later must not be taken for that of the
// next request.
TEST(SocketConnection, AReplyThatSendsNothingTimesOut) {
    FakeServer server(AnswerWith([](int fd) { ReadToEnd(fd); }));
    SocketConnection connection;
    connection.setTimeouts(5000, 200);
    connection.setHost(server.host());
    connection.connect();
    EXPECT_EQ(ErrorOf([&] { connection.getRecords(AllOf("DataSetProviderTop")); }),
              "Windows socket error: Connection timed out (110), on API 'recv'");
    EXPECT_FALSE(connection.connected());
}

TEST(SocketConnection, ConnectingGivesUpAfterItsTimeOut) {
    // A listener that accepts nobody and whose queue is full: further connections hang.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // The port is left at 0, so the system picks a free one; getsockname reads it back after
    // listen.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // On Linux a backlog of 0 still lets one connection wait in the queue. The filler takes that
    // place, and its connect succeeds although nobody accepts it.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    SocketConnection connection;
    // The limits differ so that the right one must be used: 300 ms for connecting, 1000 ms for a
    // reply. The error also names 'connect' and not 'recv'.
    connection.setTimeouts(300, 1000);
    // The port is held in network byte order and has to be converted before it is printed.
    connection.setHost("127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    EXPECT_EQ(ErrorOf([&] { connection.connect(); }),
              "Windows socket error: Connection timed out (110), on API 'connect'");
    EXPECT_FALSE(connection.connected());
    ::close(filler);
    ::close(listener);
}

// The scripts read the hello themselves, as AcceptHandshake would send a proper welcome. An Error
// message here leaves the client unconnected, unlike one that answers a records request, after
// which the link stays.
TEST(SocketConnection, HandshakeFailures) {
    struct Case {
        const char* name;
        std::function<void(int)> answer;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the server refuses the object",
         [](int fd) { SendBytes(fd, EncodeError("Server object 'x' is not registered")); },
         "Server object 'x' is not registered"},
        {"the server closes", [](int) {}, "Error reading from socket"},
        {"a version that was not offered",
         [](int fd) {
             WelcomeMessage w;
             // Outside the range of versions the client put in its hello, so the welcome is well
             // formed but cannot be accepted.
             w.version = 9;
             SendBytes(fd, EncodeWelcome(w));
         },
         "Invalid data from the application server: protocol version 9 was not offered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server([&](int fd) {
            Frame hello;
            if (ReadFrame(fd, hello)) {
                c.answer(fd);
            }
        });
        SocketConnection connection;
        connection.setHost(server.host());
        EXPECT_EQ(ErrorOf([&] { connection.connect(); }), c.error);
        EXPECT_FALSE(connection.connected());
    }
}

TEST(SocketConnection, DisconnectDropsTheLinksOfAttachedClientsOnly) {
    FakeServer server([](int fd) {
        AcceptHandshake(fd);
        ReadToEnd(fd);
    });
    SocketConnection connection;
    connection.setHost(server.host());
    connection.connect();
    // These are destroyed before the connection, which holds plain pointers to them, so they must
    // be off its list by then. The disconnect below sees to that.
    CountingClient stays, leaves, leavesWhileNotified;
    connection.attach(&stays);
    connection.attach(&stays);  // attached once
    connection.attach(&leaves);
    connection.attach(&leavesWhileNotified);
    // Changes the connection's list of clients from inside the notification, so the connection
    // must not depend on that list staying the same while it goes through it.
    leavesWhileNotified.onDrop = [&] {
        connection.detach(&leavesWhileNotified);
        connection.detach(&leaves);  // detached by another client's handler: not notified
    };
    connection.detach(&leaves);
    connection.attach(&leaves);
    connection.disconnect();
    // One drop although it was attached twice: the second attach added nothing.
    EXPECT_EQ(stays.drops, 1);
    EXPECT_EQ(leavesWhileNotified.drops, 1);
    EXPECT_FALSE(connection.connected());
    connection.disconnect();  // not connected: nothing
    EXPECT_EQ(stays.drops, 1);
}

// The connection watches an idle server by itself and tells its listener (from its worker)
// at once; the report is made when the owner checks, and only then are the clients told.
TEST(SocketConnection, NoticesAServerThatGoesAwayWhileIdle) {
    struct Case {
        const char* name;
        // Run on the server's thread once the test sets goNow. The Bye case shows that even a
        // valid message counts as an error when no request is under way.
        std::function<void(int fd)> goAway;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"closes", [](int fd) { ::shutdown(fd, SHUT_RDWR); }, "Error reading from socket"},
        {"sends unasked", [](int fd) { SendBytes(fd, EncodeBye()); },
         "Invalid data from the application server: data sent unasked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set by the test's thread and polled by the server's, hence atomic; `told` is atomic
        // because the listener runs on the connection's worker.
        std::atomic<bool> goNow{false};
        FakeServer server([&](int fd) {
            AcceptHandshake(fd);
            while (!goNow)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            c.goAway(fd);
            // In the second case this keeps the link open after the Bye, so the client has unasked
            // data to report and not a closed connection.
            ReadToEnd(fd);
        });
        SocketConnection connection;
        std::atomic<int> told{0};
        // Set before connecting, so the watch has its listener from the start.
        connection.setHealthListener([&] { ++told; });
        connection.setHost(server.host());
        connection.connect();
        CountingClient client;
        connection.attach(&client);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(told, 0);  // a server that stays is left alone
        // With a healthy server the check has nothing to report and returns quietly.
        EXPECT_NO_THROW(connection.checkPeer());

        goNow = true;
        ASSERT_TRUE(WaitUntil([&] { return told == 1; }));
        EXPECT_TRUE(connection.connected());  // until the owner hears of it
        EXPECT_EQ(client.drops, 0);
        // This call does the actual drop on the owner's thread: it throws the stored reason, marks
        // the connection closed and tells the client. The second call below finds nothing left to
        // report.
        EXPECT_EQ(ErrorOf([&] { connection.checkPeer(); }), c.error);
        EXPECT_FALSE(connection.connected());
        EXPECT_EQ(client.drops, 1);
        EXPECT_NO_THROW(connection.checkPeer());
    }
}

// A request made after the server went away, before anyone checked, fails with the news.
TEST(SocketConnection, ARequestAfterTheServerWentAwayReportsIt) {
    // The script ends right after the handshake, which closes the link while no request is under
    // way.
    FakeServer server([](int fd) { AcceptHandshake(fd); });
    SocketConnection connection;
    std::atomic<bool> told{false};
    connection.setHealthListener([&] { told = true; });
    connection.setHost(server.host());
    connection.connect();
    ASSERT_TRUE(WaitUntil([&] { return told.load(); }));
    CountingClient client;
    // Attached after the worker saw the server go, yet still told: the drop is carried out in the
    // owner's next call, not at the moment of the loss.
    connection.attach(&client);
    EXPECT_EQ(ErrorOf([&] { connection.getRecords(AllOf("DataSetProviderTop")); }),
              "Error reading from socket");
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(client.drops, 1);
}

// While the owner waits, the hook runs about every 10 ms with the progress of the packet:
// the bytes received grow to the announced size.
TEST(SocketConnection, TheWaitHookSeesThePacketArrive) {
    // Sent as six chunks of 500,000 bytes, each below the frame limit, with 40 ms after each one.
    // That takes about 240 ms, or some 24 calls of the hook; asking for at least 10 leaves room
    // for a slow machine.
    const std::string packet(3 * 1000 * 1000, 'p');
    FakeServer server(AnswerWith([&](int fd) {
        SendBytes(fd, EncodePacketBegin({packet.size(), 1}));
        for (std::size_t at = 0; at < packet.size(); at += 500'000) {
            SendBytes(fd, Chunk(packet.substr(at, 500'000)));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        ReadToEnd(fd);
    }));
    SocketConnection connection;
    connection.setHost(server.host());
    connection.connect();
    std::vector<LinkProgress> seen;
    connection.setWaitHook([&](const LinkProgress& p) { seen.push_back(p); });
    EXPECT_EQ(connection.getRecords(AllOf("DataSetProviderFunc")), packet);
    ASSERT_GE(seen.size(), 10u);
    std::uint64_t before = 0;
    int steps = 0;
    for (const LinkProgress& p : seen) {
        EXPECT_EQ(p.provider, "DataSetProviderFunc");
        // The request number belongs to the whole fetch, so it must not change from one call to
        // the next.
        EXPECT_EQ(p.request, seen.front().request);
        EXPECT_GE(p.received, before);
        if (p.received > before)
            ++steps;
        before = p.received;
        // The total is 0 until the PacketBegin message has been read, so early calls may not know
        // the size yet.
        if (p.total != 0) {
            EXPECT_EQ(p.total, packet.size());
        }
    }
    // Six growths are possible, but a late hook may see two chunks as one step, so just three are
    // required.
    EXPECT_GE(steps, 3);  // it advanced chunk by chunk, not all at once
    // The final figures can still be read after the request has returned.
    EXPECT_EQ(connection.progress().received, packet.size());
    EXPECT_EQ(connection.progress().total, packet.size());
}

// cancel() ends a request under way (from the hook or from another thread) and a connect
// that has not yet been answered, as a dropped connection does.
TEST(SocketConnection, CancelEndsTheWaitAsADropDoes) {
    struct Case {
        const char* name;
        bool duringConnect;
        bool fromAnotherThread;
    };
    for (const Case c : {Case{"a fetch, from the hook", false, false},
                         Case{"a fetch, from another thread", false, true},
                         Case{"a connect, from the hook", true, false}}) {
        SCOPED_TRACE(c.name);
        // Holds the server in its loop without closing, so that cancel() is the one thing that can
        // end the client's wait.
        std::atomic<bool> done{false};
        FakeServer server([&](int fd) {
            Frame hello;
            if (!ReadFrame(fd, hello))
                return;
            if (!c.duringConnect) {
                SendBytes(fd, EncodeWelcome(WelcomeMessage{}));
                Frame request;
                if (!ReadFrame(fd, request))
                    return;
                // 10 of 1000 bytes: the fetch is under way but cannot complete.
                SendBytes(fd, EncodePacketBegin({1000, 1}) + Chunk(std::string(10, 'x')));
            }
            while (!done)  // and nothing more
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        SocketConnection connection;
        connection.setHost(server.host());
        if (!c.duringConnect)
            connection.connect();
        CountingClient client;
        connection.attach(&client);
        int calls = 0;
        std::thread other;
        // For a fetch the hook is set after connecting, so the calls counted belong to the fetch
        // alone.
        connection.setWaitHook([&](const LinkProgress& p) {
            // Acts on the third call only. By then the wait is well under way, and `other` is
            // started no more than once; assigning to a std::thread that is still joinable would
            // terminate the program.
            if (++calls != 3)
                return;
            if (!c.duringConnect) {
                EXPECT_EQ(p.received, 10u);
            }
            if (c.fromAnotherThread)
                other = std::thread([&] { connection.cancel(); });
            else
                connection.cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        const std::string error = ErrorOf([&] {
            if (c.duringConnect)
                connection.connect();
            else
                connection.getRecords(AllOf("DataSetProviderTop"));
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Joined before the connection it uses is destroyed, and because destroying a joinable
        // std::thread terminates the program.
        if (other.joinable())
            other.join();
        EXPECT_EQ(error, "Error reading from socket");
        EXPECT_FALSE(connection.connected());
        // A cancelled connect never had a link, so there is no drop to tell the client about.
        EXPECT_EQ(client.drops, c.duringConnect ? 0 : 1);
        // Releases the script's loop, which would otherwise never finish. It has to happen before
        // the server is destroyed at the end of the round.
        done = true;
    }
}

// The hook must not start another request of the link: it is refused, and the first one
// goes on to its end.
TEST(SocketConnection, ARequestFromInsideTheWaitIsRefused) {
    const std::string packet(2000, 'q');
    FakeServer server(AnswerWith([&](int fd) {
        // Gives the hook several turns, at about 10 ms each, before the answer arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        SendBytes(fd, EncodePacketBegin({packet.size(), 1}) + Chunk(packet));
        ReadToEnd(fd);
    }));
    SocketConnection connection;
    connection.setHost(server.host());
    std::string nested;
    connection.setWaitHook([&](const LinkProgress&) {
        // Tried once: ErrorOf gives a text either way, "(no error)" included, so `nested` is not
        // empty after the first call.
        if (nested.empty())
            nested = ErrorOf([&] { connection.getRecords(AllOf("DataSetProviderObj")); });
    });
    // The whole packet arriving shows that the refused request left the stream of the first one
    // alone.
    EXPECT_EQ(connection.getRecords(AllOf("DataSetProviderTop")), packet);
    EXPECT_EQ(nested, "The connection is busy with another request");
    EXPECT_TRUE(connection.connected());
}

TEST(SocketConnection, SocketErrorTexts) {
    // A port on which nothing listens, so connecting to it is refused at once.
    const std::uint16_t unused = test::UnusedLoopbackPort();
    struct Case {
        std::string host;
        std::string error;  // exact, or a pattern when it starts with '^'
    };
    // Positive codes are errno values from the socket, such as 111 for a refused connection.
    // Negative ones are the lookup's EAI codes, such as -2 for the empty host. Both are reported
    // on API 'connect', so callers see one form of message.
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(unused),
         "Windows socket error: Connection refused (111), on API 'connect'"},
        {"", "Windows socket error: Name or service not known (-2), on API 'connect'"},
        {"127.0.0.1:0",
         "Windows socket error: Servname not supported for ai_socktype (-8), on API 'connect'"},
        // The lookup's own text and EAI code ("Name or service not known (-2)" where the
        // resolver answers, another EAI code where it cannot be reached).
        {"no-such-host.invalid",
         "^Windows socket error: [A-Za-z ]+ \\(-[0-9]+\\), on API 'connect'$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        SocketConnection connection;
        connection.setHost(c.host);
        const std::string error = ErrorOf([&] { connection.connect(); });
        // The '^' marks a pattern and is also a valid anchor in it. MatchesRegex compares the
        // entire text in any case.
        if (c.error[0] == '^') {
            EXPECT_THAT(error, ::testing::MatchesRegex(c.error));
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(connection.connected());
    }
}

}  // namespace
}  // namespace kodrun
