// catalogue_open_probe DIR: opens the catalogue of DIR as the client does (three bound sets,
// linked), then unbinds the sets so that nothing is written, prints its own peak resident
// memory in KiB (VmHWM) and exits. The benchmark runs it as a child process and reads that
// figure: a child started by posix_spawn inherits its parent's peak in ru_maxrss, which would
// count the benchmark's own catalogue.
#include <fstream>
#include <iostream>
#include <string>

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
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0)
                std::cout << std::stol(line.substr(6)) << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "catalogue_open_probe: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
