// Vizivozez: the application server of the catalogue. The program as built uses the database
// in its own folder; the installed one is built with KODRUN_SERVER_DATABASE, its system path.
#include "server/ServerCommands.h"

#ifndef KODRUN_SERVER_DATABASE
#define KODRUN_SERVER_DATABASE ""
#endif

int main(int argc, char** argv) {
    return kodrun::server::VizivozezMain(argc, argv, KODRUN_SERVER_DATABASE);
}
