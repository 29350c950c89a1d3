#pragma once
// The catalogue built from a tree of 1C source modules (`Vizivozez import-bsl`), see
// docs/bsl_import.md for the rules (topics, groups, functions, codes, numbering).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Packet.h"

namespace kodrun::server {

struct BslImportOptions {
    std::string folder;            // the tree of *.bsl files
    std::optional<DateDays> date;  // FUNCDATE of every function; empty when not given
    std::string version;           // FUNCVERS (CP1251, at most 12 characters)
    std::string author;            // FUNCAUTHOR (CP1251, at most 32 characters)
};

struct BslImportResult {
    Packet topics, groups, functions;
    std::size_t filesFound = 0;
    std::size_t filesRead = 0;  // found minus skipped
    std::size_t replaced = 0;   // characters CP1251 cannot hold, written as "?"
};

// Reports for the operator, UTF-8 text without the program's prefix: a skipped file, a
// routine without its end keyword, characters replaced in a file.
using BslImportNotice = std::function<void(const std::string&)>;
// Called after each file with (files done, files found), and once with (0, found) first.
using BslImportProgress = std::function<void(std::size_t, std::size_t)>;

// Reads every *.bsl file below the folder (letter case of ".bsl" ignored; symbolic links to
// folders are not followed) and builds the three packets. A file that cannot be read or is
// not UTF-8 is reported and skipped. Raises Error when the folder cannot be read.
BslImportResult BuildBslCatalogue(const BslImportOptions& options, const BslImportNotice& notice,
                                  const BslImportProgress& progress);

// Group naming: the topic and the group of a module from its path below the folder, with
// "/" between segments (UTF-8). Exposed for the tests.
struct BslModulePlace {
    std::string topic;
    std::string group;
};
BslModulePlace PlaceOfModule(const std::string& relativePath);

// A CODE below 2^53 (and above 0) from a key, with `attempt` > 0 for the next candidate
// when an earlier key took the first one.
double StableCode(std::string_view key, unsigned attempt);

// `Vizivozez import-bsl ...`: argv[0] is "import-bsl". Returns the exit status.
int ImportBslCommand(int argc, char** argv, const std::string& defaultDatabase);
extern const char* const kImportBslUsage;

}  // namespace kodrun::server
