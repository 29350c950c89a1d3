#pragma once
// cds fetch HOST[:PORT] PROVIDER OUT: fetches every record of one provider of the
// application server through the client's socket connection and writes them into the
// record-set file OUT (the XML form when OUT ends in ".xml"), atomically. The packet is
// decoded (which checks its checksum) before anything is written.
// argv[0] is the subcommand's name ("fetch"); the arguments follow. Returns the exit
// status: 0 done, 1 failed (the error on stderr), 2 wrong arguments.
int CdsFetchMain(int argc, char** argv);
