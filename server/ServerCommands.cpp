/*
 * Turns a command line into one finished run of the program and an exit status. VizivozezMain
 * hands "import-bsl" to its own parser and sends everything else through Parse, which returns a
 * fully checked Options or throws UsageError. The command name is then looked up in kCommands and
 * its function runs with those Options. Commands report failure by throwing, and VizivozezMain
 * alone turns exceptions into messages and status numbers. Parse fills in the database path, so
 * the commands can use it without looking for a default.
 */
#include "server/ServerCommands.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/JsonlPacket.h"
#include "engine/Packet.h"
#include "server/AppServer.h"
#include "server/BslImport.h"
#include "server/CatalogueDb.h"
#include "server/CatalogueImport.h"
#include "server/PacketCache.h"
#include "server/ServerLog.h"
#include "server/ServerObject.h"
#include "server/ServerTimeouts.h"
#include "util/Error.h"
#include "wire/WireProtocol.h"

namespace kodrun::server {

namespace {

// The defaults quoted here are plain text. The values in force come from ServerTimeouts,
// kDefaultPacketLimit and wire::kDefaultPort, so a change there has to be repeated here by hand.
constexpr const char* kUsage =
    "Usage:\n"
    "  Vizivozez [serve] [--db FILE] [--port N] [--listen ADDRESS]...\n"
    "            [--handshake-timeout S] [--frame-timeout S] [--reply-timeout S]\n"
    "            [--packet-limit SIZE]\n"
    "      Serves the catalogue of FILE to clients (read-only). Listens on port 211 of\n"
    "      every IPv4 and IPv6 address unless --listen names addresses (repeatable);\n"
    "      --port 0 lets the system choose a free port. Once listening it prints\n"
    "      \"port N\" on stdout. Time-outs in seconds: handshake 10, a frame left half\n"
    "      sent 30, an answer not taken 60. A records request whose packet is larger\n"
    "      than SIZE bytes (suffix K, M or G for KiB, MiB, GiB; default 16G) is answered\n"
    "      with an error. Each connection is served the catalogue of its handshake; a new\n"
    "      import is seen by new connections. Stops on SIGTERM, SIGINT or SIGHUP.\n"
    "  Vizivozez init [--db FILE]\n"
    "      Creates an empty catalogue database (an existing catalogue is kept).\n"
    "  Vizivozez import [--db FILE] --top TOP --obj OBJ --func FUNC [--allow-empty]\n"
    "      Replaces the whole catalogue in one transaction. Each input is a record-set\n"
    "      file (binary or .xml) or cds JSON Lines (.jsonl). Bad input leaves the old\n"
    "      catalogue as it was. FUNCNAME0 and IDTHIS are filled in where missing. A\n"
    "      catalogue without functions is refused unless --allow-empty is given; NaN and\n"
    "      infinite numbers are refused, -0 is stored as 0.\n"
    "  Vizivozez export [--db FILE] DIR\n"
    "      Writes Top.cds, Obj.cds and Func.cds into the folder DIR.\n"
    "  Vizivozez --version\n"
    "      Prints the program's name and version.\n";

// KODRUN_VERSION has to be a string literal, because it is joined to its neighbours by literal
// concatenation.
constexpr const char* kVersion = "Vizivozez (Kodrun-client) " KODRUN_VERSION "\n";

// The usage text, ending with where the database is without --db.
std::string Usage(const std::string& defaultDatabase) {
    return std::string(kUsage) + kImportBslUsage + "Without --db the database is " +
           (defaultDatabase.empty() ? std::string("Vizivozez.db in the program's folder")
                                    : defaultDatabase) +
           ". A database of\nan older version is brought up to date by the first command that "
           "opens it.\n";
}

// Thrown for a wrong command line. It does not derive from std::exception, so VizivozezMain can
// tell it from a failed command and needs a handler of its own for it.
struct UsageError {
    std::string text;
};

struct Options {
    std::string command = "serve";
    std::string db;
    // Optional, because 0 is a valid request (the system picks the port) and must differ from an
    // absent option, which means the default port.
    std::optional<long> port;
    std::vector<std::string> listen;
    std::string top, obj, func;
    bool allowEmpty = false;
    std::optional<std::uint64_t> packetLimit;
    std::vector<std::string> positional;
    ServerTimeouts timeouts;
};

// Declared ahead because the table below takes their addresses.
int Init(const Options& o);
int Import(const Options& o);
int Export(const Options& o);
int Serve(const Options& o);

// The commands. A new one is a function below, a line here, and its options in Parse.
struct Command {
    const char* name;
    int (*run)(const Options& o);
};
// "help" and "version" are not in this table: Parse sets them from options, and VizivozezMain
// answers them before it looks a command up here.
constexpr Command kCommands[] = {
    {"serve", &Serve},
    {"init", &Init},
    {"import", &Import},
    {"export", &Export},
};

// Compares whole names, case included. The result points into the static table, so it stays valid;
// nullptr means there is no such command.
const Command* FindCommand(const std::string& name) {
    for (const Command& c : kCommands) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

// Follows the link to the running executable, so the result does not depend on the current folder:
// a program at /opt/x/Vizivozez gives /opt/x/Vizivozez.db. If the link cannot be read, the name is
// left relative to the current folder.
std::string ProgramFolderDatabase() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return "Vizivozez.db";
    }
    return (exe.parent_path() / "Vizivozez.db").string();
}

// Returns milliseconds, rounded to the nearest: "1.5" gives 1500 and "0.0006" gives 1. The upper
// bound of 86400 seconds gives 86,400,000, which fits an int.
int ParseSeconds(const std::string& option, const std::string& text) {
    char* end = nullptr;
    // The comparison below is written as !(seconds >= ...) so that NaN, which strtod accepts, is
    // refused too; "inf" falls to the upper bound.
    const double seconds = std::strtod(text.c_str(), &end);
    // Below half a millisecond the time-out would be 0: every peer dropped at once.
    if (text.empty() || *end != '\0' || !(seconds >= 0.0005) || seconds > 86'400) {
        throw UsageError{option + " wants a number of seconds, not '" + text + "'"};
    }
    return static_cast<int>(seconds * 1000 + 0.5);
}

// Bytes, or KiB, MiB, GiB with the suffix K, M or G.
std::uint64_t ParseSize(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    int shift = 0;
    if (*end == 'K' || *end == 'k') {
        shift = 10;
    } else if (*end == 'M' || *end == 'm') {
        shift = 20;
    } else if (*end == 'G' || *end == 'g') {
        shift = 30;
    }
    // Steps over the suffix, so that the check for the end of the text refuses anything after it,
    // as in "16GB".
    if (shift != 0) {
        ++end;
    }
    // The bound keeps the shifted result below 2^63, so the shift cannot lose bits. "16G" is 16 <<
    // 30 = 17179869184. A number too large for strtoull comes back as the largest value and fails
    // the same test; a suffix without digits gives n == 0 and is refused.
    if (text.empty() || text[0] == '-' || *end != '\0' || n == 0 || n > (~0ull >> (shift + 1))) {
        throw UsageError{option + " wants a size in bytes (suffix K, M or G), not '" + text + "'"};
    }
    return static_cast<std::uint64_t>(n) << shift;
}

// Reads the words first and checks how they fit together afterwards, so options may come in any
// order after the command. When an option is repeated the last value wins, except for --listen,
// which collects them.
Options Parse(int argc, char** argv, const std::string& defaultDatabase) {
    Options o;
    int i = 1;
    // The command can only be the first word. If that word starts with '-', or there is none, the
    // command stays "serve".
    if (i < argc && argv[i][0] != '-') {
        o.command = argv[i++];
        if (FindCommand(o.command) == nullptr) {
            throw UsageError{"unknown command '" + o.command + "'"};
        }
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop does not read
        // it again. The word is taken as it is, even if it begins with '-'.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            o.command = "help";
        } else if (arg == "--version") {
            o.command = "version";
        } else if (arg == "--db") {
            o.db = value();
        } else if (arg == "--port") {
            const std::string v = value();
            char* end = nullptr;
            const long port = std::strtol(v.c_str(), &end, 10);
            // A number too large for long is returned by strtol as the largest long, so the range
            // test refuses it as well.
            if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
                throw UsageError{"--port wants a number from 0 to 65535, not '" + v + "'"};
            }
            o.port = port;
        } else if (arg == "--listen") {
            o.listen.push_back(value());
        } else if (arg == "--handshake-timeout") {
            o.timeouts.handshakeMs = ParseSeconds(arg, value());
        } else if (arg == "--frame-timeout") {
            o.timeouts.partialFrameMs = ParseSeconds(arg, value());
        } else if (arg == "--reply-timeout") {
            o.timeouts.stalledReplyMs = ParseSeconds(arg, value());
        } else if (arg == "--packet-limit") {
            o.packetLimit = ParseSize(arg, value());
        } else if (arg == "--allow-empty") {
            o.allowEmpty = true;
        } else if (arg == "--top") {
            o.top = value();
        } else if (arg == "--obj") {
            o.obj = value();
        } else if (arg == "--func") {
            o.func = value();
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else {
            // Collected here and judged after the loop, since whether a bare word is allowed
            // depends on the command.
            o.positional.push_back(arg);
        }
    }
    // The program's folder is looked up only if neither --db nor the caller names a database.
    if (o.db.empty()) {
        o.db = defaultDatabase.empty() ? ProgramFolderDatabase() : defaultDatabase;
    }
    const bool serves = o.command == "serve";
    if (!serves && (o.port || !o.listen.empty() || o.packetLimit)) {
        throw UsageError{"--port, --listen and --packet-limit belong to serve"};
    }
    if (o.command != "import" && o.allowEmpty) {
        throw UsageError{"--allow-empty belongs to import"};
    }
    if (o.command == "import" && (o.top.empty() || o.obj.empty() || o.func.empty())) {
        throw UsageError{"import needs --top, --obj and --func"};
    }
    if (o.command != "import" && (!o.top.empty() || !o.obj.empty() || !o.func.empty())) {
        throw UsageError{"--top, --obj and --func belong to import"};
    }
    // Export takes exactly one bare word, the other commands none. In the second case the list is
    // known not to be empty, so positional[0] in the message exists.
    if (o.command == "export" ? o.positional.size() != 1 : !o.positional.empty()) {
        throw UsageError{o.command == "export" ? "export needs one folder"
                                               : "unexpected argument " + o.positional[0]};
    }
    return o;
}

// Ignores the case of ASCII letters: "TOP.JSONL" matches. The length test comes first because
// size() - 6 is unsigned and would wrap round for a shorter path.
bool EndsWithJsonl(const std::string& path) {
    if (path.size() < 6) {
        return false;
    }
    std::string tail = path.substr(path.size() - 6);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return tail == ".jsonl";
}

// Faults of the input's content name the input; "Cannot open file ..." names it already.
Packet ReadInput(const std::string& path, CatalogueTable table) {
    // The suffix alone selects the JSON Lines reader; the content is not examined. Any other name
    // goes to ReadPacketFile.
    if (EndsWithJsonl(path)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw Error("Cannot open file " + path);
        }
        try {
            return PacketFromJsonl(in, TableInfo(table).schema->set);
        } catch (const Error& e) {
            throw Error(path + ": " + e.what());
        }
    }
    Packet packet;
    // Catches PacketError alone, so that other exceptions pass through with their text unchanged
    // and the path is not put in front twice.
    try {
        packet = ReadPacketFile(path);
    } catch (const PacketError& e) {
        throw Error(path + ": " + e.what());
    }
    if (packet.empty()) {
        throw Error(path + ": the file is empty");
    }
    return packet;
}

int Init(const Options& o) {
    CatalogueDb db(o.db, SqliteConnection::Mode::ReadWriteCreate);
    db.createSchema();
    std::cerr << "Vizivozez: catalogue database " << o.db << " is ready\n";
    return 0;
}

// All three inputs are read before ImportCatalogue is called, so an unreadable file ends the
// command before the import starts. The packets and the paths are passed in the same order:
// topics, groups, functions.
int Import(const Options& o) {
    const Packet top = ReadInput(o.top, CatalogueTable::Topics);
    const Packet obj = ReadInput(o.obj, CatalogueTable::Groups);
    const Packet func = ReadInput(o.func, CatalogueTable::Functions);
    ImportOptions options;
    options.allowEmpty = o.allowEmpty;
    ImportCatalogue(o.db, {&top, &obj, &func}, {o.top, o.obj, o.func}, options);
    std::cerr << "Vizivozez: imported " << top.recordCount() << " topics, " << obj.recordCount()
              << " groups and " << func.recordCount() << " functions into " << o.db << "\n";
    return 0;
}

int Export(const Options& o) {
    CatalogueDb db(o.db, SqliteConnection::Mode::ReadWrite);
    db.upgradeSchema();
    const std::filesystem::path dir = o.positional[0];
    // One read transaction spans the three tables, so the files describe the same state of the
    // catalogue even if an import commits between two reads.
    db.inReadTransaction([&] {
        for (CatalogueTable id : kCatalogueTables) {
            const Packet packet = db.readTable(id);
            WritePacketFile((dir / TableInfo(id).fileName).string(), packet, PacketForm::Binary);
        }
    });
    std::cerr << "Vizivozez: exported the catalogue of " << o.db << " to " << dir.string() << "\n";
    return 0;
}

// Each client connection holds a descriptor, so the soft limit bounds how many can be served at
// once. A process may raise it to its hard limit without privileges. If a call fails, the server
// goes on with the limit it has.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int Serve(const Options& o) {
    AppServer::BlockStopSignals();
    RaiseDescriptorLimit();
    // Opened read-write by its one server: it never writes the catalogue, but it can bring
    // an older schema up to date and share the log of WAL mode with an import.
    CatalogueDb db(o.db, SqliteConnection::Mode::ReadWrite);
    db.upgradeSchema();
    // The cache is built on db, and the server on the cache. Keep this order of declaration:
    // locals are destroyed in reverse, so each outlives what is built on it.
    PacketCache cache(db);
    cache.refresh();
    // An empty database does not stop the server: it logs the fact and goes on to listen.
    if (cache.currentGeneration() == 0) {
        LogLine("no catalogue has been imported into " + o.db + " yet");
    }
    AppServer server(cache, o.timeouts, o.packetLimit.value_or(kDefaultPacketLimit));
    server.listen(o.listen, static_cast<std::uint16_t>(o.port.value_or(wire::kDefaultPort)));
    // Asks the server for the port instead of printing the option, since with --port 0 the number
    // is known only after listen().
    std::printf("port %u\n", static_cast<unsigned>(server.port()));
    // Needed because stdout is buffered in blocks when it is a pipe: run() does not return until
    // the server stops, and a program waiting for this line would not see it.
    std::fflush(stdout);
    server.run();
    LogLine("stopped");
    return 0;
}

}  // namespace

int VizivozezMain(int argc, char** argv, const std::string& defaultDatabase) {
    // Recognised only as the first word. Shifting argc and argv by one makes "import-bsl" argument
    // 0 of that command, as a program's name would be. The default database is resolved here
    // because Parse is not called.
    if (argc > 1 && std::string(argv[1]) == "import-bsl") {
        return ImportBslCommand(
            argc - 1, argv + 1,
            defaultDatabase.empty() ? ProgramFolderDatabase() : defaultDatabase);
    }
    try {
        const Options o = Parse(argc, argv, defaultDatabase);
        if (o.command == "help") {
            std::fputs(Usage(defaultDatabase).c_str(), stdout);
            return 0;
        }
        if (o.command == "version") {
            std::fputs(kVersion, stdout);
            return 0;
        }
        // The lookup cannot give nullptr here: Parse has refused unknown names, and "help" and
        // "version" have returned above.
        return FindCommand(o.command)->run(o);
    } catch (const UsageError& e) {
        // A wrong command line prints the usage on stderr, so stdout stays clear for output such
        // as the port line.
        std::cerr << "Vizivozez: " << e.text << "\n" << Usage(defaultDatabase);
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "Vizivozez: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace kodrun::server
