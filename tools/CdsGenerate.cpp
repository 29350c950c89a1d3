// cds generate --functions N [--seed S] DIR: writes Top.cds, Obj.cds and Func.cds of a
// deterministic, realistic catalogue into DIR (created when missing).
#include <iostream>
#include <limits>

#include "tools/CatalogueGenerator.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"

using namespace kodrun;

int CdsGenerateMain(int argc, char** argv) {
    return RunCdsCommand("generate", "--functions N [--seed S] DIR", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {"--functions", "--seed"}, 1);
        if (!args.has("--functions"))
            throw UsageError("--functions is required");
        // Zero is accepted, and the generator still makes at least one group and one topic. For
        // 5000 functions there are about 500 groups and 5 topics.
        const std::uint64_t n = ParseCount(args.option("--functions"), "--functions", 10000000);
        // The seed may be any 64-bit value. Without --seed it is 1, so repeated runs with the same
        // N produce the same catalogue.
        const std::uint64_t seed = args.has("--seed")
                                       ? ParseCount(args.option("--seed"), "--seed",
                                                    std::numeric_limits<std::uint64_t>::max())
                                       : 1;
        const CatalogueGenerator generator(n, seed);
        generator.writeFiles(args.positional[0]);
        // Printed only after writeFiles returns, so a failed write shows no counts.
        std::cout << generator.topicCount() << " topics, " << generator.groupCount() << " groups, "
                  << generator.functionCount() << " functions\n";
        return 0;
    });
}
