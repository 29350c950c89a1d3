#pragma once
// The command line of Vizivozez:
//   Vizivozez [serve] [--db FILE] [--port N] [--listen ADDRESS]... [time-out options]
//             [--packet-limit SIZE]
//   Vizivozez init [--db FILE]
//   Vizivozez import [--db FILE] --top TOP --obj OBJ --func FUNC [--allow-empty]
//   Vizivozez export [--db FILE] DIR
// Without --db the database is Vizivozez.db in the program's folder.
namespace kodrun::server {

int VizivozezMain(int argc, char** argv);

}  // namespace kodrun::server
