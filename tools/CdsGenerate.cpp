// cds generate --functions N [--seed S] [--shuffle SEED] DIR: writes Top.cds, Obj.cds and
// Func.cds of a deterministic, realistic catalogue into DIR (created when missing); with
// --shuffle each file's records come in an order drawn from SEED instead of the sets' order.
#include <iostream>
#include <limits>

#include "tools/CatalogueGenerator.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"

using namespace kodrun;

int CdsGenerateMain(int argc, char** argv) {
    return RunCdsCommand("generate", "--functions N [--seed S] [--shuffle SEED] DIR", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {"--functions", "--seed", "--shuffle"}, 1);
        if (!args.has("--functions"))
            throw UsageError("--functions is required");
        const std::uint64_t n = ParseCount(args.option("--functions"), "--functions", 10000000);
        const std::uint64_t seed = args.has("--seed")
                                       ? ParseCount(args.option("--seed"), "--seed",
                                                    std::numeric_limits<std::uint64_t>::max())
                                       : 1;
        CatalogueGenerator generator(n, seed);
        if (args.has("--shuffle"))
            generator.setShuffle(ParseCount(args.option("--shuffle"), "--shuffle",
                                            std::numeric_limits<std::uint64_t>::max()));
        generator.writeFiles(args.positional[0]);
        std::cout << generator.topicCount() << " topics, " << generator.groupCount() << " groups, "
                  << generator.functionCount() << " functions\n";
        return 0;
    });
}
