#pragma once
// The command line of Vizivozez:
//   Vizivozez [serve] [--db FILE] [--port N] [--listen ADDRESS]... [time-out options]
//             [--packet-limit SIZE]
//   Vizivozez init [--db FILE]
//   Vizivozez import [--db FILE] --top TOP --obj OBJ --func FUNC [--allow-empty]
//   Vizivozez export [--db FILE] DIR
//   Vizivozez --version | --help
// Without --db the database is `defaultDatabase`; when that is empty, Vizivozez.db in the
// program's folder (the program as built, run from its build folder). The installed program
// passes its system database (/var/lib/vizivozez/Vizivozez.db). Returns the exit status:
// 0, 1 for a failed command, 2 for a wrong command line.
#include <string>

namespace kodrun::server {

int VizivozezMain(int argc, char** argv, const std::string& defaultDatabase = {});

}  // namespace kodrun::server
