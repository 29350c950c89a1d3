// The real Vizivozez's imports against a running server: empty catalogues refused, a server
// with nothing imported, an import killed in the middle, imports while a slow client
// fetches (each connection keeps the catalogue of its handshake), and the packet limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Packet.h"
#include "server/CatalogueDb.h"
#include "server/CatalogueTables.h"
#include "tests/support/CatalogueFixture.h"
#include "tests/support/VizivozezProcess.h"
#include "util/Error.h"
#include "wire/FrameCodec.h"
#include "wire/SocketConnection.h"
#include "wire/WireMessages.h"
#include "wire/WireProtocol.h"

namespace kodrun {
namespace {

namespace fs = std::filesystem;
using namespace kodrun::wire;
using test::RunProgram;
using test::VizivozezProcess;
using test::VizivozezProgram;

// Binary mode keeps the bytes as they are, for comparison with packets off the wire. A file that
// cannot be opened gives an empty string.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A client that speaks the protocol by hand over a blocking socket, so that a test can stop
// in the middle of an answer.
class RawClient {
  public:
    // Connects to the loopback address and does the handshake, so a client that exists is already
    // bound to the catalogue of that moment. The tests place its construction before or after an
    // import for that reason. The checks are EXPECTs because an ASSERT cannot be used in a
    // constructor.
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        HelloMessage hello;
        hello.serverGuid = kServerGuid;
        send(EncodeHello(hello));
        EXPECT_EQ(frame().first, MessageType::Welcome);
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Sends the request and reads nothing, so a test can let something happen before it calls
    // answer.
    void ask(const char* provider, int count = -1) {
        send(EncodeGetRecords({provider, count, true, false}));
    }
    // The answer's packet, or "error: TEXT". `pause` runs once `pauseAfter` bytes of the
    // packet have come (the rest waits in the socket meanwhile).
    std::string answer(std::size_t pauseAfter = 0, const std::function<void()>& pause = {}) {
        const auto [type, payload] = frame();
        if (type == MessageType::Error) {
            return "error: " + DecodeError(payload);
        }
        EXPECT_EQ(type, MessageType::PacketBegin);
        const PacketBeginMessage begin = DecodePacketBegin(payload);
        std::string packet;
        bool paused = false;
        // The begin message gives the length of the whole packet, and chunks are added until it is
        // reached. A connection that breaks off comes from frame as Bye, which is not a chunk, so
        // the loop ends.
        while (packet.size() < begin.totalSize) {
            const auto [chunkType, chunk] = frame();
            EXPECT_EQ(chunkType, MessageType::PacketChunk);
            if (chunkType != MessageType::PacketChunk) {
                return "not a chunk";
            }
            packet += chunk;
            // pause runs once, between two chunks, as soon as pauseAfter bytes are in. Some of the
            // packet has to be still to come, or the test would not catch the server in the middle
            // of an answer.
            if (pause && !paused && packet.size() >= pauseAfter) {
                EXPECT_LT(packet.size(), begin.totalSize) << "no pause in the middle";
                paused = true;
                pause();
            }
        }
        return packet;
    }
    std::string fetch(const char* provider) {
        ask(provider);
        return answer();
    }

  private:
    // MSG_NOSIGNAL turns a write to a closed connection into an error that the check reports;
    // without it SIGPIPE would end the whole test program.
    void send(const std::string& bytes) {
        EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // recv may give fewer bytes than asked for, so the loop goes on until n have come. False means
    // that the peer closed the connection or the call failed before that.
    bool read(char* out, std::size_t n) {
        while (n > 0) {
            // Small reads: the client takes the answer slowly.
            const ssize_t got = ::recv(fd_, out, std::min<std::size_t>(n, 16384), 0);
            if (got <= 0) {
                return false;
            }
            out += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    // A frame is a length of fixed size and then the body, whose first byte is the message type
    // and the rest the payload: a body of 5 bytes holds a payload of 4. A connection that ends in
    // either part is reported as Bye with the text "closed".
    std::pair<MessageType, std::string> frame() {
        char length[kFrameLengthSize];
        if (!read(length, sizeof length)) {
            return {MessageType::Bye, "closed"};
        }
        std::string body(DecodeFrameLength(length, kMaxFrameBody), '\0');
        if (!read(body.data(), body.size())) {
            return {MessageType::Bye, "closed"};
        }
        return {static_cast<MessageType>(body[0]), body.substr(1)};
    }
    int fd_ = -1;
};

// Runs the real programs as processes. The input folders are made once for the suite, since the
// large one takes generating 20000 functions; the tests keep apart by using database files of
// different names in dir_.
class ImportProcessTest : public ::testing::Test {
  protected:
    // The process id in the folder name keeps test programs running at the same time apart, and
    // remove_all clears what an earlier process with the same id may have left.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("kodrun-import-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "small");
        test::WriteCatalogueFiles(test::MakeSmallCatalogue(), (dir_ / "small").string());
        // The same sets without records.
        fs::create_directories(dir_ / "empty");
        for (server::CatalogueTable t : server::kCatalogueTables) {
            const auto& info = server::TableInfo(t);
            WritePacketFile((dir_ / "empty" / info.fileName).string(),
                            test::BuildPacket(info.fields, {}), PacketForm::Binary);
        }
        std::ofstream(dir_ / "empty" / "Func.jsonl");
        std::string errors;
        ASSERT_EQ(RunProgram({test::CdsProgram(), "generate", "--functions", "20000",
                              (dir_ / "large").string()},
                             &errors),
                  0)
            << errors;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // The program's path comes first, so the list serves RunProgram and also, as it stands, execv
    // in the test that kills an import.
    static std::vector<std::string> importArgs(const std::string& db, const fs::path& top,
                                               const fs::path& obj, const fs::path& func) {
        return {VizivozezProgram(), "import", "--db",       db,       "--top",
                top.string(),       "--obj",  obj.string(), "--func", func.string()};
    }
    static int import(const std::string& db, const char* folder, std::string* errors = nullptr) {
        return RunProgram(importArgs(db, dir_ / folder / "Top.cds", dir_ / folder / "Obj.cds",
                                     dir_ / folder / "Func.cds"),
                          errors);
    }
    // The three sets of the database as `export` writes them.
    static std::array<std::string, 3> exported(const std::string& db) {
        // Emptied before each export, so that files of an earlier call cannot be mistaken for the
        // result of one that wrote nothing.
        const fs::path out = dir_ / "export";
        fs::remove_all(out);
        fs::create_directories(out);
        std::string errors;
        EXPECT_EQ(RunProgram({VizivozezProgram(), "export", "--db", db, out.string()}, &errors), 0)
            << errors;
        return {ReadWhole(out / "Top.cds"), ReadWhole(out / "Obj.cds"),
                ReadWhole(out / "Func.cds")};
    }
    static fs::path dir_;
};

fs::path ImportProcessTest::dir_;

TEST_F(ImportProcessTest, ACatalogueWithoutFunctionsIsRefusedUnlessAllowed) {
    const std::string db = (dir_ / "refuse.db").string();
    ASSERT_EQ(import(db, "small"), 0);
    const auto before = exported(db);
    const fs::path small = dir_ / "small";
    const fs::path empty = dir_ / "empty";
    struct Case {
        const char* name;
        fs::path top, obj, func;
    };
    const Case cases[] = {
        {"three empty sets", empty / "Top.cds", empty / "Obj.cds", empty / "Func.cds"},
        {"no functions", small / "Top.cds", small / "Obj.cds", empty / "Func.cds"},
        {"an empty JSON Lines file", small / "Top.cds", small / "Obj.cds", empty / "Func.jsonl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string errors;
        // 1 is the status of a refused import; a wrong command line gives 2, as the last check of
        // this test shows.
        EXPECT_EQ(RunProgram(importArgs(db, c.top, c.obj, c.func), &errors), 1);
        EXPECT_EQ(errors, "Vizivozez: " + c.func.string() +
                              " holds no functions: an empty catalogue would empty the catalogue "
                              "of every client that refreshes (give --allow-empty to import it "
                              "all the same)\n");
        EXPECT_TRUE(exported(db) == before);
        // A database that does not exist is not made either.
        const std::string fresh = (dir_ / "never.db").string();
        EXPECT_EQ(RunProgram(importArgs(fresh, c.top, c.obj, c.func)), 1);
        EXPECT_FALSE(fs::exists(fresh));
    }
    // Allowed, the empty catalogue is imported and served as it is.
    std::vector<std::string> allowed =
        importArgs(db, empty / "Top.cds", empty / "Obj.cds", empty / "Func.cds");
    allowed.push_back("--allow-empty");
    std::string errors;
    ASSERT_EQ(RunProgram(allowed, &errors), 0) << errors;
    VizivozezProcess server(db);
    ASSERT_TRUE(server.start()) << server.log();
    // Zeros, where a database without an import answers with an error: an empty catalogue that was
    // allowed counts as imported.
    EXPECT_EQ(test::RecordCounts(server.host()), "0 0 0 ");
    // The option belongs to import only.
    EXPECT_EQ(RunProgram({VizivozezProgram(), "export", "--db", db, "--allow-empty", "x"}), 2);
}

TEST_F(ImportProcessTest, UntilACatalogueIsImportedRequestsFail) {
    const std::string db = (dir_ / "fresh.db").string();
    ASSERT_EQ(RunProgram({VizivozezProgram(), "init", "--db", db}), 0);
    VizivozezProcess server(db);
    ASSERT_TRUE(server.start()) << server.log();
    const std::string none = "[No catalogue has been imported] ";
    EXPECT_EQ(test::RecordCounts(server.host()), none + none + none);
    RawClient before(server.port());  // its handshake finds no catalogue
    ASSERT_EQ(import(db, "small"), 0);
    // The import ran in another process, and the server picks it up for new connections without a
    // restart.
    EXPECT_EQ(test::RecordCounts(server.host()), "3 4 5 ");
    EXPECT_EQ(before.fetch("DataSetProviderTop"),
              "error: The catalogue was replaced: connect again");
}

TEST_F(ImportProcessTest, AKilledImportLeavesTheCatalogueServedAndNothingToRepair) {
    const std::string db = (dir_ / "killed.db").string();
    ASSERT_EQ(import(db, "small"), 0);
    VizivozezProcess server(db);
    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_EQ(test::RecordCounts(server.host()), "3 4 5 ");
    const auto before = exported(db);

    // The large import is killed once its transaction has written a part of the log.
    const std::vector<std::string> argv =
        importArgs(db, dir_ / "large/Top.cds", dir_ / "large/Obj.cds", dir_ / "large/Func.cds");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child replaces itself with the import. execv wants an array of char pointers closed
        // by a null pointer. If it returns, _exit ends the child without running the test
        // program's own clean-up.
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    const fs::path wal = db + "-wal";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    // Waits for the write-ahead log to pass 2 MiB, 2 << 20 = 2097152 bytes, a sign that the import
    // is in the midst of writing. The poll is short so that the kill lands before the commit; the
    // deadline ends the wait if the log does not grow.
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::exists(wal, ec) && fs::file_size(wal, ec) > (std::uintmax_t{2} << 20))) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // True when a signal ended the process. Had the import finished first, the checks below would
    // look at the wrong situation, so the test stops here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it could be killed";

    // The running server goes on serving the previous catalogue.
    EXPECT_EQ(test::RecordCounts(server.host()), "3 4 5 ");
    // A second server, an export and the next import all work at once.
    {
        // The first server is still up. The kernel releases a dead process's file locks, and
        // SQLite passes over log entries without a commit, so nothing has to be repaired by hand.
        VizivozezProcess second(db);
        ASSERT_TRUE(second.start()) << second.log();
        EXPECT_EQ(test::RecordCounts(second.host()), "3 4 5 ");
    }
    EXPECT_TRUE(exported(db) == before);
    std::string errors;
    ASSERT_EQ(import(db, "large", &errors), 0) << errors;
    EXPECT_EQ(test::RecordCounts(server.host()), "20 2000 20000 ");
    const std::string log = server.log();
    EXPECT_EQ(log.find("readonly"), std::string::npos) << log;
}

TEST_F(ImportProcessTest, ASlowClientGetsOneCatalogueWhateverIsImportedMeanwhile) {
    const std::string db = (dir_ / "slow.db").string();
    // The database goes large, small, large, and the first two are exported on the way to have the
    // expected bytes of both. The last import makes large the current catalogue when the server
    // starts.
    ASSERT_EQ(import(db, "large"), 0);
    const std::array<std::string, 3> large = exported(db);
    ASSERT_EQ(import(db, "small"), 0);
    const std::array<std::string, 3> small = exported(db);
    ASSERT_EQ(import(db, "large"), 0);
    VizivozezProcess server(db);
    ASSERT_TRUE(server.start()) << server.log();

    RawClient slow(server.port());  // bound to the large catalogue
    const std::string top = slow.fetch("DataSetProviderTop");
    slow.ask("DataSetProviderFunc");
    // In the middle of the functions another import replaces the catalogue.
    const std::string func = slow.answer(std::size_t{1} << 20, [&] {
        // Runs once 1 MiB of the functions has arrived, 1 << 20 = 1048576 bytes. An ASSERT in the
        // lambda leaves just the lambda, and the rest of the answer is still read.
        std::string errors;
        ASSERT_EQ(import(db, "small", &errors), 0) << errors;
        EXPECT_EQ(test::RecordCounts(server.host()),
                  "3 4 5 ");  // a new connection sees the new one
    });
    // Asked for after the import, yet it must come from the old catalogue, so that the three sets
    // of one client belong together.
    const std::string obj = slow.fetch("DataSetProviderObj");
    EXPECT_TRUE(top == large[0]);
    EXPECT_TRUE(obj == large[1]);
    EXPECT_TRUE(func == large[2]) << "the functions are not those of the connection's catalogue";
    RawClient fresh(server.port());  // bound to the small catalogue
    EXPECT_TRUE(fresh.fetch("DataSetProviderTop") == small[0]);
    EXPECT_TRUE(fresh.fetch("DataSetProviderObj") == small[1]);
    EXPECT_TRUE(fresh.fetch("DataSetProviderFunc") == small[2]);
    // One more import, and the slow client's catalogue is two behind.
    ASSERT_EQ(import(db, "large"), 0);
    EXPECT_EQ(slow.fetch("DataSetProviderFunc"),
              "error: The catalogue was replaced: connect again");
    // fresh is one catalogue behind and is still served: 3 topics, where the current catalogue has
    // 20.
    EXPECT_EQ(Packet::decode(fresh.fetch("DataSetProviderTop")).recordCount(), 3u);
}

TEST_F(ImportProcessTest, RangesOfRecordsComeAsPacketsOfTheirOwn) {
    const std::string db = (dir_ / "ranges.db").string();
    ASSERT_EQ(import(db, "large"), 0);
    // The bytes the engine writes for records [from, from + count) of the functions.
    server::CatalogueDb reader(db, server::SqliteConnection::Mode::ReadWrite);
    auto engineBytes = [&](std::size_t from, std::size_t count) {
        return EncodePacket(
            reader.readTable(server::CatalogueTable::Functions, static_cast<long long>(from),
                             static_cast<long long>(count)),
            PacketForm::Binary);
    };
    VizivozezProcess server(db);
    ASSERT_TRUE(server.start()) << server.log();
    RawClient client(server.port());
    // `from` is not sent: it is where the connection should stand after the steps before, 0, then
    // 3, then 3 + 9 = 12. The last step asks for 2147483647 and gets the 20000 - 12 = 19988 that
    // are left.
    struct Step {
        int count;
        std::size_t from, records;
    };
    // 3, then 9 from record 3 (inside a byte of the null bitmaps), then the rest: many chunks.
    for (const Step step : {Step{3, 0, 3}, Step{9, 3, 9}, Step{2147483647, 12, 19988}}) {
        client.ask("DataSetProviderFunc", step.count);
        const std::string bytes = client.answer();
        ASSERT_EQ(Packet::decode(bytes).recordCount(), step.records) << step.count;
        EXPECT_TRUE(bytes == engineBytes(step.from, step.records)) << step.count;
    }
    client.ask("DataSetProviderFunc", 5);
    EXPECT_EQ(Packet::decode(client.answer()).recordCount(), 0u);  // past the end
}

TEST_F(ImportProcessTest, ThePacketLimitIsAnOptionOfServe) {
    const std::string db = (dir_ / "limit.db").string();
    ASSERT_EQ(import(db, "small"), 0);
    // The limit is the exact size of the topics packet, so the first fetch shows that a packet as
    // large as the limit still passes, and the functions are refused for being larger.
    const std::uintmax_t topSize = fs::file_size(dir_ / "small" / "Top.cds");
    VizivozezProcess server(db, {"--packet-limit", std::to_string(topSize)});
    ASSERT_TRUE(server.start()) << server.log();
    RawClient client(server.port());
    EXPECT_EQ(Packet::decode(client.fetch("DataSetProviderTop")).recordCount(), 3u);
    const std::string refused = client.fetch("DataSetProviderFunc");
    // rfind with position 0 finds the text at the very start or not at all. The size of the
    // refused packet stands between the two parts checked and is left open.
    EXPECT_EQ(refused.rfind("error: The packet of DataSetProviderFunc (", 0), 0u) << refused;
    EXPECT_NE(refused.find("bytes) is larger than this server's limit of " +
                           std::to_string(topSize) + " bytes"),
              std::string::npos)
        << refused;
    for (const char* bad : {"0", "-1", "1X", "", "99999999999G"}) {
        EXPECT_EQ(RunProgram({VizivozezProgram(), "serve", "--db", db, "--packet-limit", bad}), 2)
            << bad;
    }
    // A time-out is at least a millisecond: one that rounds to 0 would drop every peer.
    for (const char* option : {"--handshake-timeout", "--frame-timeout", "--reply-timeout"}) {
        // 0.0004 seconds is 0.4 milliseconds and rounds to 0, though it is above zero itself; 1e-9
        // does the same. 86401 is one second more than a day.
        for (const char* bad : {"0", "1e-9", "0.0004", "nan", "-1", "86401"}) {
            std::string errors;
            EXPECT_EQ(RunProgram({VizivozezProgram(), "serve", "--db", db, option, bad}, &errors),
                      2)
                << option << " " << bad;
            EXPECT_EQ(errors.rfind(std::string("Vizivozez: ") + option +
                                       " wants a number of seconds, not '" + bad + "'\n",
                                   0),
                      0u)
                << errors;
        }
    }
}

}  // namespace
}  // namespace kodrun
