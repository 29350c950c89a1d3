// Vizivozez: the application server of the catalogue.
#include "server/ServerCommands.h"

int main(int argc, char** argv) {
    return kodrun::server::VizivozezMain(argc, argv);
}
