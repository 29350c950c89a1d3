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
#include <functional>
#include <string>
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

class CountingClient : public ProviderClient {
  public:
    void providerLinkDropped() override {
        ++drops;
        if (onDrop) {
            onDrop();
        }
    }
    int drops = 0;
    std::function<void()> onDrop;
};

RecordsRequest AllOf(const char* provider) {
    return RecordsRequest{provider, -1, true, false};
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

std::string Chunk(const std::string& bytes) {
    return EncodeFrame(MessageType::PacketChunk, bytes);
}

std::string RawFrameHeader(std::uint32_t body, MessageType type) {
    WirePayloadWriter w;
    w.u32(body);
    std::string out = w.bytes();
    out.push_back(static_cast<char>(type));
    return out;
}

std::string RawPacketBegin(std::uint64_t size) {
    WirePayloadWriter w;
    w.u64(size);
    w.u32(0);
    return EncodeFrame(MessageType::PacketBegin, w.bytes());
}

// A server that completes the handshake, reads one request and then runs `answer`.
FakeServer::Script AnswerWith(std::function<void(int)> answer) {
    return [answer = std::move(answer)](int fd) {
        Frame request;
        if (!AcceptHandshake(fd) || !ReadFrame(fd, request)) {
            return;
        }
        answer(fd);
    };
}

void CloseWithReset(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

TEST(SocketConnection, SendsTheServerIdentifierAndJoinsThePacketChunks) {
    HelloMessage seen;
    RecordsRequest asked;
    const std::string packet = std::string(70000, 'p') + "end";
    FakeServer server([&](int fd) {
        Frame hello;
        ASSERT_TRUE(ReadFrame(fd, hello));
        seen = DecodeHello(hello.payload);
        SendBytes(fd, EncodeWelcome(WelcomeMessage{}));
        Frame request;
        ASSERT_TRUE(ReadFrame(fd, request));
        asked = DecodeGetRecords(request.payload);
        SendBytes(fd, EncodePacketBegin({packet.size(), 3}) + Chunk(packet.substr(0, 1)) +
                          Chunk(packet.substr(1, 1000)) + Chunk(packet.substr(1001)));
        ReadToEnd(fd);
    });
    SocketConnection connection;
    connection.setHost(server.host());
    EXPECT_FALSE(connection.connected());
    // A records request connects first when needed.
    EXPECT_EQ(connection.getRecords(AllOf("DataSetProviderFunc")), packet);
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(seen.serverGuid, "{B1AEC503-21E4-11D7-8222-0080AD91448C}");
    EXPECT_EQ(seen.serverName, "");  // the identifier names the object: no name is sent
    EXPECT_EQ(asked.provider, "DataSetProviderFunc");
    EXPECT_EQ(asked.count, -1);
    EXPECT_TRUE(asked.fieldDefinitions);
    EXPECT_FALSE(asked.reset);
    connection.disconnect();
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.socketDescriptor(), -1);
}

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
        connection.disconnect();
        EXPECT_EQ(seen.serverGuid, c.sentGuid);
        EXPECT_EQ(seen.serverName, c.sentName);
    }
}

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
        bool staysConnected;
    };
    const std::string longText(5000, 'e');
    const std::vector<Case> cases = {
        {"the server's error text", [](int fd) { SendBytes(fd, EncodeError("Provider failed")); },
         "Provider failed", true},
        {"a long error text is cut at 4 KB",
         [&](int fd) { SendBytes(fd, EncodeFrame(MessageType::Error, longText)); },
         std::string(4096, 'e'), true},
        {"closed before answering", [](int) {}, "Error reading from socket", false},
        {"closed in the middle of the packet",
         [](int fd) {
             SendBytes(fd, EncodePacketBegin({1000, 1}) + Chunk(std::string(100, 'x')));
         },
         "Error reading from socket", false},
        {"reset in the middle of the packet",
         [](int fd) {
             SendBytes(fd, EncodePacketBegin({1000, 1}) + Chunk(std::string(100, 'x')));
             CloseWithReset(fd);
         },
         "Error reading from socket", false},
        {"a packet announced over the cap",
         [](int fd) { SendBytes(fd, RawPacketBegin(kMaxPacketSize + 1)); },
         "Invalid data from the application server: announced packet size of 1073741825 bytes "
         "is out of range",
         false},
        {"a chunk past the announced size",
         [](int fd) {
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
        EXPECT_EQ(client.drops, c.staysConnected ? 0 : 1);
        connection.detach(&client);
        connection.disconnect();
    }
}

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
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    SocketConnection connection;
    connection.setTimeouts(300, 1000);
    connection.setHost("127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    EXPECT_EQ(ErrorOf([&] { connection.connect(); }),
              "Windows socket error: Connection timed out (110), on API 'connect'");
    EXPECT_FALSE(connection.connected());
    ::close(filler);
    ::close(listener);
}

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
        EXPECT_EQ(connection.socketDescriptor(), -1);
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
    CountingClient stays, leaves, leavesWhileNotified;
    connection.attach(&stays);
    connection.attach(&stays);  // attached once
    connection.attach(&leaves);
    connection.attach(&leavesWhileNotified);
    leavesWhileNotified.onDrop = [&] {
        connection.detach(&leavesWhileNotified);
        connection.detach(&leaves);  // detached by another client's handler: not notified
    };
    connection.detach(&leaves);
    connection.attach(&leaves);
    connection.disconnect();
    EXPECT_EQ(stays.drops, 1);
    EXPECT_EQ(leavesWhileNotified.drops, 1);
    EXPECT_FALSE(connection.connected());
    connection.disconnect();  // not connected: nothing
    EXPECT_EQ(stays.drops, 1);
}

TEST(SocketConnection, CheckPeerNoticesAServerThatHasGone) {
    std::atomic<bool> closeNow{false};
    FakeServer server([&](int fd) {
        AcceptHandshake(fd);
        // Stays until the client has checked once, then goes.
        pollfd p{fd, POLLIN, 0};
        while (!closeNow && ::poll(&p, 1, 10) == 0) {
        }
    });
    SocketConnection connection;
    connection.setHost(server.host());
    connection.connect();
    CountingClient client;
    connection.attach(&client);
    EXPECT_NO_THROW(connection.checkPeer());
    EXPECT_TRUE(connection.connected());
    const int fd = connection.socketDescriptor();
    ASSERT_GE(fd, 0);
    closeNow = true;
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(ErrorOf([&] { connection.checkPeer(); }), "Error reading from socket");
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(client.drops, 1);
}

TEST(SocketConnection, SocketErrorTexts) {
    const std::uint16_t unused = test::UnusedLoopbackPort();
    struct Case {
        std::string host;
        std::string error;  // exact, or a pattern when it starts with '^'
    };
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
