// The real Vizivozez program on a loopback port: fetches through the client's connection and
// `cds fetch`, hostile and slow peers, the server object's identifier, a server that dies in
// the middle of a fetch, many clients at once, and a clean stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/CatalogueSets.h"
#include "catalogue/JsonlPacket.h"
#include "engine/ClientDataSet.h"
#include "engine/Packet.h"
#include "server/CatalogueDb.h"
#include "server/CatalogueTables.h"
#include "tests/support/CatalogueFixture.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VizivozezProcess.h"
#include "util/Error.h"
#include "wire/SocketConnection.h"
#include "wire/WireMessages.h"
#include "wire/WirePayloadWriter.h"

namespace kodrun {
namespace {

namespace fs = std::filesystem;
using namespace kodrun::wire;
using test::VizivozezProcess;

// Short time-outs so that the slow peers are dropped quickly.
const std::vector<std::string> kQuickTimeouts = {"--handshake-timeout", "1", "--frame-timeout", "1",
                                                 "--reply-timeout",     "2"};

// Binary mode keeps the bytes as they are on disk, so results can be compared byte for byte. A
// file that cannot be opened gives an empty string, not an error; the tests therefore check the
// exit code of the program that wrote it.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Renders a packet file as JSON Lines in memory, for comparisons where two files may differ in
// bytes but must hold the same records.
std::string AsJsonl(const std::string& file) {
    std::ostringstream out;
    PacketToJsonl(ReadPacketFile(file), out);
    return out.str();
}

// Catches only Error, so an exception of another type still fails the test. The "(no error)"
// result makes a missing exception show up as a readable mismatch in EXPECT_EQ.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// The folder and the imported database are static and shared by the whole suite, while each test
// starts a server process of its own. Tests that need other data import it into a separate
// database under dir_, so small.db keeps its 3 topics, 4 groups and 5 functions for the tests that
// follow.
class ServerProcessTest : public ::testing::Test {
  protected:
    // Runs once, before the first test. The temporary folder must come first because the other
    // paths are built from it. The database is made by the program's own `import` command, so a
    // broken import stops the suite here with the program's error output.
    static void SetUpTestSuite() {
        temp_ = std::make_unique<kodrun::test::TempFolder>("server");
        dir_ = temp_->path();
        fs::create_directories(dir_ / "small");
        test::WriteCatalogueFiles(test::MakeSmallCatalogue(), (dir_ / "small").string());
        db_ = (dir_ / "small.db").string();
        std::string errors;
        ASSERT_EQ(test::RunProgram({test::VizivozezProgram(), "import", "--db", db_, "--top",
                                    (dir_ / "small/Top.cds").string(), "--obj",
                                    (dir_ / "small/Obj.cds").string(), "--func",
                                    (dir_ / "small/Func.cds").string()},
                                   &errors),
                  0)
            << errors;
    }
    // Lets go of the folder when the suite ends instead of leaving it to the destruction of static
    // objects at exit.
    static void TearDownTestSuite() { temp_.reset(); }

    // A socket connected to the server, blocking.
    static int RawConnect(std::uint16_t port) {
        // The caller owns the descriptor and has to close it.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    // Everything the server sends until it closes, waiting at most `ms`; "(open)" appended
    // when it did not close in that time.
    static std::string UntilClosed(int fd, int ms) {
        std::string out;
        // One deadline covers the whole read, so a server that keeps sending small pieces cannot
        // stretch the wait beyond `ms`.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            // The time left is tested before poll sees it, since a negative time-out would make
            // poll wait without end. A poll that times out or fails counts as still open.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return out + "(open)";
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // 0 is an orderly close and a negative value an error such as a reset; both end the
            // read with what has arrived so far.
            if (n <= 0) {
                return out;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The text of the Error frame at the start of `bytes`, or what is there.
    static std::string ErrorFrameText(const std::string& bytes) {
        // Four length bytes come first, so the type is at index 4. The text returned runs to the
        // end of `bytes`: anything after the Error frame, including an appended "(open)", lands in
        // it and breaks an exact comparison. A test that matches the text therefore also proves
        // that the server closed the connection.
        if (bytes.size() < kFrameHeaderSize || bytes[4] != static_cast<char>(MessageType::Error)) {
            return "not an error frame: " + bytes.substr(0, 40);
        }
        return bytes.substr(kFrameHeaderSize);
    }

    static fs::path dir_;
    static std::unique_ptr<kodrun::test::TempFolder> temp_;
    static std::string db_;
};

fs::path ServerProcessTest::dir_;
std::unique_ptr<kodrun::test::TempFolder> ServerProcessTest::temp_;
std::string ServerProcessTest::db_;

TEST_F(ServerProcessTest, RecordSetsOpenThroughTheConnection) {
    VizivozezProcess server(db_);
    ASSERT_TRUE(server.start()) << server.log();
    SocketConnection connection;
    connection.setHost(server.host());
    ClientDataSet top(TopicsSetSpec());
    ClientDataSet obj(GroupsSetSpec());
    ClientDataSet func(FunctionsSetSpec());
    // The three sets share one connection: the first open() connects and the other two use the
    // link that is already there.
    for (ClientDataSet* set : {&top, &obj, &func}) {
        set->setRemoteServer(&connection);
        set->open();  // connects on demand
        EXPECT_TRUE(set->hasProviderLink());
    }
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(top.recordCount(), 3u);
    EXPECT_EQ(obj.recordCount(), 4u);
    ASSERT_EQ(func.recordCount(), 5u);
    // In this record FUNCNAME0 is the bare name from FUNCNAME in upper case: "Function
    // ExtractPath(Name)" gives "EXTRACTPATH".
    EXPECT_EQ(func.fieldByName("FUNCNAME0").AsString(), "EXTRACTPATH");
    EXPECT_EQ(func.fieldByName("FUNCNAME").AsString(), "Function ExtractPath(Name)");
    // A closing set sends the reset request; the connection stays usable.
    top.close();
    EXPECT_TRUE(connection.connected());
    // Disconnecting drops the links of the open sets, which keep their data.
    connection.disconnect();
    EXPECT_FALSE(obj.hasProviderLink());
    EXPECT_FALSE(func.hasProviderLink());
    EXPECT_EQ(func.recordCount(), 5u);
    EXPECT_EQ(server.stop(), 0);
    EXPECT_NE(server.log().find("requests"), std::string::npos);
}

TEST_F(ServerProcessTest, ListensOnIPv4AndIPv6ByDefault) {
    VizivozezProcess server(db_, {}, true);
    ASSERT_TRUE(server.start()) << server.log();
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(test::RecordCounts("127.0.0.1:" + port), "3 4 5 ");
    // Finds out whether this machine has an IPv6 loopback, by binding a throwaway socket to ::1.
    // The port stays 0, so the system picks a free one and the bind cannot clash with the server's
    // port.
    const int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 loop6{};
    loop6.sin6_family = AF_INET6;
    loop6.sin6_addr = in6addr_loopback;
    // When socket() fails, v6 is -1 and the bind is skipped; the close that follows then merely
    // fails with EBADF.
    const bool haveV6 =
        v6 >= 0 && ::bind(v6, reinterpret_cast<sockaddr*>(&loop6), sizeof loop6) == 0;
    ::close(v6);
    if (haveV6) {
        // Without IPv6 on the machine this check is left out and does not fail the test. For the
        // same reason the log is searched for the IPv4 address only.
        EXPECT_EQ(test::RecordCounts("[::1]:" + port), "3 4 5 ");
    }
    const std::string log = server.log();
    EXPECT_NE(log.find("listening on 0.0.0.0:" + port), std::string::npos) << log;
}

// Each case sends its bytes on a raw socket and compares the server's last words, then runs a
// normal fetch to show that the server still serves others after that peer.
TEST_F(ServerProcessTest, HostilePeersAreDroppedAndOthersServed) {
    VizivozezProcess server(db_, kQuickTimeouts);
    ASSERT_TRUE(server.start()) << server.log();
    auto hello = [](const std::string& guid, const std::string& name) {
        HelloMessage h;
        h.serverGuid = guid;
        h.serverName = name;
        return EncodeHello(h);
    };
    // Four 0xFF bytes make the length 4294967295, and one more byte follows. With just five bytes
    // sent, the expected answer shows that the length is judged before the body arrives.
    std::string bigLength = "\xFF\xFF\xFF\xFF";
    bigLength += '\x02';
    // This Hello is written field by field so that it can offer versions 7 to 9. That range does
    // not meet the server's 1 to 1, so no common version exists.
    WirePayloadWriter wrongVersion;
    wrongVersion.raw("KDRW");
    wrongVersion.u16(7);
    wrongVersion.u16(9);
    wrongVersion.str16(kServerGuid);
    wrongVersion.str16("");
    struct Case {
        const char* name;
        std::string send;
        std::string answer;  // the Error frame's text; "" for a plain close
        // Has to be longer than the server needs to answer, or "(open)" spoils the comparison:
        // 2000 ms for faults seen at once, 4000 ms for the cases that wait for a 1 s time-out.
        int withinMs;
    };
    // The length is little-endian, so "GET " (0x47 0x45 0x54 0x20) reads as 0x20544547 =
    // 542393671, far over the limit of 1024. The last two cases differ in state: 6 bytes of a
    // Hello run into the handshake time-out, while 9 bytes of a request after a complete Hello run
    // into the one for half-sent frames.
    const std::vector<Case> cases = {
        {"garbage", "GET / HTTP/1.0\r\n\r\n",
         "Protocol error: frame of 542393671 bytes exceeds the limit of 1024", 2000},
        {"a huge length prefix", bigLength,
         "Protocol error: frame of 4294967295 bytes exceeds the limit of 1024", 2000},
        {"an empty frame", std::string(4, '\0'), "Protocol error: empty frame", 2000},
        {"a request before the handshake",
         EncodeGetRecords(RecordsRequest{"DataSetProviderTop", -1, true, false}),
         "Protocol error: expected Hello, got GetRecords", 2000},
        {"a second Hello", hello(kServerGuid, "") + hello(kServerGuid, ""),
         "Protocol error: a second Hello", 2000},
        {"an unknown identifier", hello("{00000000-0000-0000-0000-000000000000}", kServerName),
         "Server object '{00000000-0000-0000-0000-000000000000}' is not registered on this "
         "server",
         2000},
        {"an unknown name", hello("", "Other.SRV"),
         "Server object 'Other.SRV' is not registered on this server", 2000},
        {"versions this server does not speak",
         EncodeFrame(MessageType::Hello, wrongVersion.bytes()),
         "Protocol versions 7 to 9 are not supported (this server speaks 1 to 1)", 2000},
        {"silence", "", "Timed out: handshake not completed within 1 s", 4000},
        {"half a frame", hello(kServerGuid, "").substr(0, 6),
         "Timed out: handshake not completed within 1 s", 4000},
        {"half a request after the handshake",
         hello(kServerGuid, "") +
             EncodeGetRecords({"DataSetProviderTop", -1, true, false}).substr(0, 9),
         "Timed out: frame left half sent for 1 s", 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = RawConnect(server.port());
        ASSERT_TRUE(test::SendBytes(fd, c.send));
        // Reads until the server closes, so the Welcome and the Error frame may both be in `got`.
        std::string got = UntilClosed(fd, c.withinMs);
        ::close(fd);
        // A Welcome may come first (after a good Hello).
        if (got.size() > kFrameHeaderSize && got[4] == static_cast<char>(MessageType::Welcome)) {
            // The length counts the type byte, which kFrameHeaderSize includes too, hence the - 1:
            // a length of 20 makes a frame of 4 + 20 = 24 bytes. Only the lowest length byte is
            // read, which holds for a Welcome whose length is below 256. The cast keeps a byte of
            // 0x80 or more from turning negative.
            const std::size_t welcome = kFrameHeaderSize - 1 + static_cast<unsigned char>(got[0]);
            got = got.substr(welcome);
        }
        EXPECT_EQ(ErrorFrameText(got), c.answer);
        // "3 4 5 " are the record counts of topics, groups and functions in the small catalogue.
        EXPECT_EQ(test::RecordCounts(server.host()), "3 4 5 ");
    }
    const std::string log = server.log();
    EXPECT_NE(log.find("error: protocol error: frame of 542393671 bytes"), std::string::npos);
    EXPECT_NE(log.find("dropped: frame left half sent for 1 s"), std::string::npos);
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerProcessTest, ASlowPeerDoesNotHoldUpOthersAndAnIdleConnectionStays) {
    VizivozezProcess server(db_, kQuickTimeouts);
    ASSERT_TRUE(server.start()) << server.log();
    SocketConnection idle;
    idle.setHost(server.host());
    // The handshake is finished here, before the slow peer arrives, so the handshake time-out no
    // longer applies to this connection.
    idle.connect();
    const int slow = RawConnect(server.port());
    test::SendBytes(slow, "\x10\x00");  // two bytes of a length, then nothing
    // Runs while the slow peer is still inside its 1 s, so a server that waited for one peer at a
    // time would hold this fetch up.
    EXPECT_EQ(test::RecordCounts(server.host()), "3 4 5 ");
    EXPECT_EQ(ErrorFrameText(UntilClosed(slow, 4000)),
              "Timed out: handshake not completed within 1 s");
    ::close(slow);
    // Longer than every time-out: the established connection is still served.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_NO_THROW(idle.checkPeer());
    // A real request on top of checkPeer() shows that the idle connection can still carry records.
    EXPECT_EQ(
        Packet::decode(idle.getRecords({"DataSetProviderObj", -1, true, false})).recordCount(), 4u);
}

// Each case leaves at a different point, by a normal close or by a reset. After each one a full
// fetch must still succeed, and the log must name both ways of leaving.
TEST_F(ServerProcessTest, PeersThatVanishInTheMiddle) {
    // Functions with long texts, so that an answer is far larger than the socket buffers.
    const std::string db = (dir_ / "wide.db").string();
    {
        const test::SmallCatalogue small = test::MakeSmallCatalogue();
        std::vector<test::Row> rows;
        // 2000 rows with a text of 8000 bytes each make an answer of about 16 MB.
        for (int i = 0; i < 2000; ++i) {
            // The values follow the order of the table's fields once FUNCNAME0 and IDTHIS are
            // taken out, so a change to that table's fields has to be repeated here. The monostate
            // is a null value, unlike the empty strings beside it.
            rows.push_back({1.0, double(i), 100.0, 10.0, "Function F" + std::to_string(i) + "()",
                            std::monostate{}, std::string(), std::string(), std::string(),
                            std::string(8000, 'a' + i % 26), std::string()});
        }
        const Packet func = test::BuildPacket(
            test::FieldsWithout(server::TableInfo(server::CatalogueTable::Functions).fields,
                                {"FUNCNAME0", "IDTHIS"}),
            rows);
        // The block ends after the import, so `admin` is destroyed before the server process opens
        // the same file.
        server::CatalogueDb admin(db, server::SqliteConnection::Mode::ReadWriteCreate);
        // Topics and groups come from the small catalogue and only the functions are replaced,
        // which is why the fetches below expect "3 4 2000 ".
        admin.replaceCatalogue({&small.top, &small.obj, &func}, {"top", "obj", "func"});
    }
    VizivozezProcess server(db, kQuickTimeouts);
    ASSERT_TRUE(server.start()) << server.log();
    HelloMessage h;
    h.serverGuid = kServerGuid;
    const std::string request = EncodeGetRecords({"DataSetProviderFunc", -1, true, false});
    struct Case {
        const char* name;
        std::string send;
        // 65536 bytes out of about 16 MB leave the server in the middle of sending when the client
        // goes.
        std::size_t readFirst;  // bytes of the answer taken before going
        // True closes with a TCP reset instead of the usual orderly end.
        bool reset;
        // Take the handshake's answer before going: a socket closed with unread bytes resets
        // the connection, and a reset may discard the half frame before the server reads it.
        bool takeWelcome = false;
    };
    // Seven bytes of the request are its length, its type and two bytes of the body. Three bytes
    // of the Hello do not even complete the length.
    const Case cases[] = {
        {"in the middle of a frame", EncodeHello(h) + request.substr(0, 7), 0, false, true},
        {"in the middle of a frame, reset", EncodeHello(h) + request.substr(0, 7), 0, true},
        {"before the handshake, reset", EncodeHello(h).substr(0, 3), 0, true},
        {"while the answer is sent", EncodeHello(h) + request, 65536, false},
        {"while the answer is sent, reset", EncodeHello(h) + request, 65536, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = RawConnect(server.port());
        test::SendBytes(fd, c.send);
        std::size_t taken = 0;
        char buffer[4096];
        // May take up to one buffer less one byte more than readFirst; the exact amount does not
        // matter as long as the answer is unfinished.
        while (taken < c.readFirst) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            taken += static_cast<std::size_t>(n);
        }
        if (c.takeWelcome) {
            pollfd ready{fd, POLLIN, 0};
            // Waits for the Welcome to arrive, because the non-blocking reads below would
            // otherwise find nothing and leave it unread at the close.
            ASSERT_EQ(::poll(&ready, 1, 5000), 1);
            // MSG_DONTWAIT makes recv return -1 once the buffer is empty, which ends the loop; a
            // blocking read would hang here, as the server has nothing more to send.
            while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
        }
        if (c.reset) {
            // Lingering switched on with a time of 0 makes close() drop unsent data and send a
            // reset.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd);
        EXPECT_EQ(test::RecordCounts(server.host()), "3 4 2000 ");
    }
    // The server is stopped before its log is read, so the lines about the last peers are in it.
    EXPECT_EQ(server.stop(), 0);
    const std::string log = server.log();
    EXPECT_NE(log.find("dropped: the client went away while an answer was sent"), std::string::npos)
        << log;
    EXPECT_NE(log.find("dropped: the client went away in the middle of a frame"), std::string::npos)
        << log;
}

TEST_F(ServerProcessTest, TheIdentifierNamesTheServerObject) {
    VizivozezProcess server(db_);
    ASSERT_TRUE(server.start()) << server.log();
    SocketConnection wrong;
    wrong.setHost(server.host());
    wrong.setServerGUID("{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(ErrorOf([&] { wrong.connect(); }),
              "Server object '{11111111-2222-3333-4444-555555555555}' is not registered on this "
              "server");
    EXPECT_FALSE(wrong.connected());
    // With an empty identifier the name is what counts.
    SocketConnection byName;
    byName.setHost(server.host());
    // The name is left at its default here, and the successful connect shows that the server
    // accepts it.
    byName.setServerGUID("");
    EXPECT_NO_THROW(byName.connect());
    EXPECT_TRUE(byName.connected());
    byName.setServerName("Other.SRV");  // takes effect at the next connect
    // The new name is sent only in a handshake, so the old connection has to go before connect()
    // can be refused.
    byName.disconnect();
    EXPECT_EQ(ErrorOf([&] { byName.connect(); }),
              "Server object 'Other.SRV' is not registered on this server");
}

// Covers a client blocked in a read when its server dies: the call must end with an error instead
// of hanging, and the connection must know that it is down.
TEST_F(ServerProcessTest, AServerKilledInTheMiddleOfAFetch) {
    VizivozezProcess server(db_);
    ASSERT_TRUE(server.start()) << server.log();
    SocketConnection connection;
    connection.setHost(server.host());
    connection.connect();
    // The server stops answering, the fetch waits for its reply, and the server dies.
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    // The fetch blocks, so it runs on a thread of its own. That thread uses `connection` by
    // reference, and this one leaves the object alone until get() has returned.
    auto fetch = std::async(std::launch::async, [&] {
        return ErrorOf([&] { connection.getRecords({"DataSetProviderFunc", -1, true, false}); });
    });
    // A time-out is the wanted result: after 300 ms the call is still waiting, so the kill below
    // hits a fetch under way. The stopped process cannot answer, though the kernel still takes in
    // the request for it.
    EXPECT_EQ(fetch.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // When the process ends, the kernel closes its sockets, and that wakes the waiting client.
    server.kill();
    EXPECT_EQ(fetch.get(), "Error reading from socket");
    EXPECT_FALSE(connection.connected());
    // No server any more: connecting is refused.
    EXPECT_EQ(ErrorOf([&] { connection.connect(); }),
              "Windows socket error: Connection refused (111), on API 'connect'");
}

TEST_F(ServerProcessTest, StopsCleanlyOnSigterm) {
    VizivozezProcess server(db_);
    ASSERT_TRUE(server.start()) << server.log();
    SocketConnection connection;
    // Atomic because the listener may run on another thread while this one polls the flag.
    std::atomic<bool> told{false};
    // Set before connect(), so that no change in the connection's health can be missed.
    connection.setHealthListener([&] { told = true; });
    connection.setHost(server.host());
    connection.connect();
    EXPECT_EQ(server.stop(), 0);
    const std::string log = server.log();
    EXPECT_NE(log.find("stopping on TERM"), std::string::npos) << log;
    EXPECT_NE(log.find("closed: server stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    // The client notices the closed connection by itself.
    for (int i = 0; i < 500 && !told; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 500 × 10 ms = 5 s. The client sends nothing in that time, so
    // the flag can only come from its own watch on the connection.
    ASSERT_TRUE(told);
    EXPECT_EQ(ErrorOf([&] { connection.checkPeer(); }), "Error reading from socket");
}

TEST_F(ServerProcessTest, CdsFetchWritesTheProvidersRecords) {
    VizivozezProcess server(db_);
    ASSERT_TRUE(server.start()) << server.log();
    const fs::path out = dir_ / "fetched";
    fs::create_directories(out);
    std::string errors;
    ASSERT_EQ(test::RunProgram({test::CdsProgram(), "fetch", server.host(), "DataSetProviderFunc",
                                (out / "Func.cds").string()},
                               &errors),
              0)
        << errors;
    // The groups go to an .xml file, so they cannot match the exported .cds byte for byte; further
    // down both files are read back and their dumps compared.
    ASSERT_EQ(test::RunProgram({test::CdsProgram(), "fetch", server.host(), "DataSetProviderObj",
                                (out / "Obj.xml").string()},
                               &errors),
              0)
        << errors;
    // The same bytes the server's own export writes.
    const fs::path exported = dir_ / "exported";
    fs::create_directories(exported);
    ASSERT_EQ(test::RunProgram({test::VizivozezProgram(), "export", "--db", db_, exported.string()},
                               &errors),
              0)
        << errors;
    EXPECT_EQ(ReadWhole((out / "Func.cds").string()), ReadWhole((exported / "Func.cds").string()));
    EXPECT_EQ(test::Dump(ReadPacketFile((out / "Obj.xml").string())),
              test::Dump(ReadPacketFile((exported / "Obj.cds").string())));

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Nothing listens on this port, so the connect is refused at once.
    const std::string refused = "127.0.0.1:" + std::to_string(test::UnusedLoopbackPort());
    const Case cases[] = {
        {{"fetch", server.host(), "DataSetProviderNone", (out / "none.cds").string()},
         "cds fetch: Provider 'DataSetProviderNone' is not offered by this server\n"},
        {{"fetch", refused, "DataSetProviderTop", (out / "none.cds").string()},
         "cds fetch: Windows socket error: Connection refused (111), on API 'connect'\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {test::CdsProgram()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(test::RunProgram(argv, &errors), 1);
        EXPECT_EQ(errors, c.error);
        // Both cases name the same output file: a failed fetch must not leave one behind, neither
        // when connecting fails nor when the provider is unknown.
        EXPECT_FALSE(fs::exists(out / "none.cds"));
    }
}

TEST_F(ServerProcessTest, ImportTakesJsonLinesAndBadInputKeepsTheCatalogue) {
    // The small catalogue as cds JSON Lines, without FUNCNAME0 and IDTHIS.
    const fs::path jsonl = dir_ / "jsonl";
    fs::create_directories(jsonl);
    const test::SmallCatalogue c = test::MakeSmallCatalogue();
    for (const auto& [name, packet] :
         {std::pair{"Top.jsonl", &c.top}, std::pair{"Obj.jsonl", &c.obj},
          std::pair{"Func.jsonl", &c.func}}) {
        // The stream is closed at the end of each round, so the files are complete on disk before
        // the import reads them.
        std::ofstream out(jsonl / name, std::ios::binary);
        PacketToJsonl(*packet, out);
    }
    const std::string db = (dir_ / "jsonl.db").string();
    // Imports into jsonl.db, not the shared database. Topics and groups are the good files each
    // time, so a failure comes from the function file alone.
    auto import = [&](const std::string& func, std::string& errors) {
        return test::RunProgram({test::VizivozezProgram(), "import", "--db", db, "--top",
                                 (jsonl / "Top.jsonl").string(), "--obj",
                                 (jsonl / "Obj.jsonl").string(), "--func", func},
                                &errors);
    };
    std::string errors;
    ASSERT_EQ(import((jsonl / "Func.jsonl").string(), errors), 0) << errors;
    const fs::path fromJsonl = dir_ / "from-jsonl";
    const fs::path fromCds = dir_ / "from-cds";
    // Exports both databases, one filled from JSON Lines and one from the suite's .cds files, so
    // that the two ways of importing can be compared.
    for (const auto& [folder, database] : {std::pair{fromJsonl, db}, std::pair{fromCds, db_}}) {
        fs::create_directories(folder);
        ASSERT_EQ(
            test::RunProgram(
                {test::VizivozezProgram(), "export", "--db", database, folder.string()}, &errors),
            0)
            << errors;
    }
    // JSON Lines write an empty text and an empty value alike, so the records compare as
    // JSON Lines.
    for (const char* file : {"Top.cds", "Obj.cds", "Func.cds"}) {
        EXPECT_EQ(AsJsonl((fromJsonl / file).string()), AsJsonl((fromCds / file).string())) << file;
    }

    // Bad input: the import fails, names the fault, and the catalogue stays.
    {
        std::ofstream bad(jsonl / "Bad.jsonl", std::ios::binary);
        bad << "{\"NUMPP\": 1, \"CODE\": 5, \"FUNCNAME\": \"x\"}\n{\"NUMPP\": \"two\"}\n";
    }
    struct Case {
        std::string func;
        std::string errorStart;
    };
    // The last case is a readable packet file of the wrong kind: the topics given as functions,
    // which lack CODEOBJ.
    const Case cases[] = {
        {(jsonl / "Bad.jsonl").string(),
         "Vizivozez: " + (jsonl / "Bad.jsonl").string() + ": line 2, field NUMPP"},
        {(jsonl / "Missing.jsonl").string(),
         "Vizivozez: Cannot open file " + (jsonl / "Missing.jsonl").string() + "\n"},
        {(dir_ / "small/Top.cds").string(),
         "Vizivozez: " + (dir_ / "small/Top.cds").string() + ": field CODEOBJ is missing\n"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.func);
        EXPECT_EQ(import(bad.func, errors), 1);
        // rfind with position 0 tests for a prefix, so the rest of the message after "field NUMPP"
        // is left open.
        EXPECT_EQ(errors.rfind(bad.errorStart, 0), 0u) << errors;
        const fs::path after = dir_ / "after";
        fs::create_directories(after);
        ASSERT_EQ(test::RunProgram({test::VizivozezProgram(), "export", "--db", db, after.string()},
                                   &errors),
                  0);
        // Compared with the export made before the bad imports, so a partly replaced catalogue
        // would show. EXPECT_TRUE on == keeps a failure from printing two binary files.
        EXPECT_TRUE(ReadWhole((after / "Func.cds").string()) ==
                    ReadWhole((fromJsonl / "Func.cds").string()));
    }
}

// Fifty client processes ask one server for the same 20000 records at the same time; mixed-up or
// cut answers would show as files that differ.
TEST_F(ServerProcessTest, FiftyConcurrentFetchesOfAGeneratedCatalogueAreIdentical) {
    const fs::path gen = dir_ / "generated";
    std::string errors;
    ASSERT_EQ(test::RunProgram(
                  {test::CdsProgram(), "generate", "--functions", "20000", gen.string()}, &errors),
              0)
        << errors;
    const std::string db = (dir_ / "generated.db").string();
    ASSERT_EQ(test::RunProgram({test::VizivozezProgram(), "import", "--db", db, "--top",
                                (gen / "Top.cds").string(), "--obj", (gen / "Obj.cds").string(),
                                "--func", (gen / "Func.cds").string()},
                               &errors),
              0)
        << errors;
    VizivozezProcess server(db);
    ASSERT_TRUE(server.start()) << server.log();
    constexpr int kClients = 50;
    std::vector<std::future<int>> runs;
    for (int i = 0; i < kClients; ++i) {
        // RunProgram blocks until the program ends, so each run gets a thread. `i` is captured by
        // value because the loop changes it while the threads start.
        runs.push_back(std::async(std::launch::async, [&, i] {
            return test::RunProgram({test::CdsProgram(), "fetch", server.host(),
                                     "DataSetProviderFunc",
                                     (gen / ("fetch" + std::to_string(i) + ".cds")).string()});
        }));
    }
    // get() waits for each client, so the files are finished before they are read below.
    for (auto& run : runs) {
        EXPECT_EQ(run.get(), 0);
    }
    const std::string first = ReadWhole((gen / "fetch0.cds").string());
    // Comparing the files with each other would also pass if all fifty were wrong in the same way,
    // so the first one is decoded and counted.
    EXPECT_EQ(Packet::decode(first).recordCount(), 20000u);
    for (int i = 1; i < kClients; ++i) {
        EXPECT_TRUE(ReadWhole((gen / ("fetch" + std::to_string(i) + ".cds")).string()) == first)
            << "fetch " << i;
    }
    // An exit code of 0 is still expected after the load of fifty clients.
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace kodrun
