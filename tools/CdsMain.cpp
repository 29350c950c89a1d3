// cds: a command-line tool for record-set files. Each subcommand lives in a file of its own;
// adding one takes one line in the table below.
#include <cstring>
#include <iostream>

#include "tools/CdsCommands.h"
#include "tools/CdsFetch.h"

namespace {

// One row of the command table: name is compared with argv[1], and arguments and summary serve
// only the usage text.
struct CdsCommand {
    const char* name;
    const char* arguments;
    const char* summary;
    // Its result becomes the exit status of the process.
    int (*run)(int argc, char** argv);
};

// The rows appear in the usage text in this order. Names must differ, because the lookup stops at
// the first match and a later duplicate would be listed but not reached.
const CdsCommand kCommands[] = {
    {"to-jsonl", "FILE", "print the records as JSON Lines", CdsToJsonlMain},
    {"from-jsonl", "--set topics|groups|functions IN.jsonl|- OUT",
     "build a record-set file (\".xml\" for the XML form) from JSON Lines", CdsFromJsonlMain},
    {"info", "FILE", "print the field definitions and the record count", CdsInfoMain},
    {"verify", "[--set topics|groups|functions] FILE",
     "open the file as a record set would and print the record count", CdsVerifyMain},
    {"generate", "--functions N [--seed S] DIR",
     "write Top.cds, Obj.cds and Func.cds of a generated catalogue", CdsGenerateMain},
    {"search", "[--scope name|info|text|author|all] TEXT FILE",
     "find functions by name, description, text or author; one JSON line each, best first",
     CdsSearchMain},
    {"diff", "OLD NEW",
     "the functions new, changed and removed between two functions files, as JSON lines",
     CdsDiffMain},
    {"fetch", "HOST[:PORT] PROVIDER OUT",
     "fetch every record of a provider of the application server into a record-set file",
     CdsFetchMain},
};

// Takes the stream from the caller: requested help goes to stdout with status 0, wrong use goes to
// stderr with status 2.
void PrintUsage(std::ostream& out) {
    out << "usage: cds COMMAND ARGUMENTS\n\ncommands:\n";
    for (const CdsCommand& c : kCommands) {
        out << "  cds " << c.name << " " << c.arguments << "\n      " << c.summary << "\n";
    }
    out << "  cds --version\n      print the program's name and version\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(std::cerr);
        return 2;
    }
    const char* name = argv[1];
    if (!std::strcmp(name, "help") || !std::strcmp(name, "--help") || !std::strcmp(name, "-h")) {
        PrintUsage(std::cout);
        return 0;
    }
    if (!std::strcmp(name, "--version")) {
        // KODRUN_VERSION is joined to its neighbours at compile time, so it has to be defined as a
        // string literal.
        std::cout << "cds (Kodrun-client) " KODRUN_VERSION "\n";
        return 0;
    }
    for (const CdsCommand& c : kCommands) {
        // The subcommand sees itself as argv[0]: for "cds info a.cds", argc 3 becomes 2 and
        // argv[1] is "a.cds".
        if (!std::strcmp(name, c.name))
            return c.run(argc - 1, argv + 1);
    }
    std::cerr << "cds: unknown command \"" << name << "\"\n";
    PrintUsage(std::cerr);
    return 2;
}
