// catalogue_open_probe DIR: opens the catalogue of DIR as the client does (three bound sets,
// linked), then unbinds the sets so that nothing is written, and exits. The benchmark runs
// it as a child process and reads its peak resident memory (ru_maxrss).
#include <iostream>

#include "CatalogueLinking.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: catalogue_open_probe DIR\n";
        return 2;
    }
    try {
        kodrun::bench::CatalogueLinking sets;
        sets.bind(argv[1]);
        sets.open();
        if (sets.func.recordCount() == 0 && sets.top.recordCount() == 0)
            return 1;
        sets.bind("");
        sets.close();
    } catch (const std::exception& e) {
        std::cerr << "catalogue_open_probe: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
