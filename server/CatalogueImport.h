#pragma once
// Importing a catalogue into the server's database, as every import command does it
// (`Vizivozez import` and any other command that makes the three packets its own way).
#include <array>
#include <string>

#include "engine/Packet.h"

namespace kodrun::server {

struct ImportOptions {
    // Whether a catalogue without functions may replace the one in the database. Off by
    // default: clients that fetch an empty catalogue lose theirs.
    bool allowEmpty = false;
};

// Raises Error naming `functionsName` when `functions` holds no records and the options do
// not allow an empty catalogue.
void RefuseEmptyCatalogue(const Packet& functions, const std::string& functionsName,
                          const ImportOptions& options);

// Checks the three packets (topics, groups, functions; `names` name them in errors), then
// replaces the catalogue of the database at `dbPath` in one transaction, creating the file
// or bringing its schema up to date first. Returns the new generation. On any fault Error is
// raised and the database keeps its catalogue; an empty catalogue that is refused never
// opens the file at all.
long long ImportCatalogue(const std::string& dbPath, const std::array<const Packet*, 3>& inputs,
                          const std::array<std::string, 3>& names, const ImportOptions& options);

}  // namespace kodrun::server
