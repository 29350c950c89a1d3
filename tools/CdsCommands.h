#pragma once
// The subcommands of `cds`. Each is a main of its own: argv[0] is the subcommand's name and
// the rest are its arguments; it returns the exit status (0 done, 1 failed, 2 bad usage).
// A subcommand defined elsewhere (tools/CdsFetch.h) has the same form.

int CdsToJsonlMain(int argc, char** argv);
int CdsFromJsonlMain(int argc, char** argv);
int CdsInfoMain(int argc, char** argv);
int CdsVerifyMain(int argc, char** argv);
int CdsGenerateMain(int argc, char** argv);
int CdsSearchMain(int argc, char** argv);
int CdsDiffMain(int argc, char** argv);
