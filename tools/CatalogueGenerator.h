#pragma once
// Generates a deterministic, realistic catalogue: topics, groups and functions with 1C-like
// routine texts in Russian and English keywords. For N functions there are about N/10 groups
// and N/1000 topics (at least one of each). The output depends only on (N, seed): the
// generator has its own pseudo-random source and uses integer arithmetic only.
//
// Shape: NUMPP runs 1..k within each parent (topics: 1..T); CODEs are unique within each set;
// a group's CODETOP is its topic's CODE; a function's CODEOBJ and CODETOP are its group's CODE
// and that group's topic's CODE; IDTHIS is 16 hex digits, unique; FUNCNAME0 is the bare
// routine name upper-cased by the CP1251 table. Routine text lengths follow the distribution
// of real 1C libraries (median about 500 characters, 99th percentile about 7,000, one in ten
// thousand over 100,000). Each set's records are in the order its record set sorts them
// (topics and groups by NUMPP, functions by FUNCNAME0), as in a working copy, unless a shuffle
// is asked for: then each set's records come in an order drawn from the shuffle seed alone, as
// in a file that another tool wrote (the records themselves are the same).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Packet.h"

namespace kodrun {

struct GeneratedCatalogue {
    Packet topics;
    Packet groups;
    Packet functions;
};

class CatalogueGenerator {
  public:
    CatalogueGenerator(std::uint64_t functionCount, std::uint64_t seed);

    std::uint64_t functionCount() const { return functions_; }
    std::uint64_t groupCount() const { return groups_; }
    std::uint64_t topicCount() const { return topics_; }
    // Writes each set's records in a pseudo-random order drawn from `seed`.
    void setShuffle(std::uint64_t seed) {
        shuffle_ = true;
        shuffleSeed_ = seed;
    }

    GeneratedCatalogue generate() const;
    // Creates the folder when needed and writes Top.cds, Obj.cds and Func.cds into it, each
    // atomically.
    void writeFiles(const std::string& folder) const;

    // The routine text length for a point of the distribution (u / 2^32 is the quantile).
    static std::size_t RoutineLengthAt(std::uint32_t u);

  private:
    std::uint64_t functions_;
    std::uint64_t groups_;
    std::uint64_t topics_;
    std::uint64_t seed_;
    bool shuffle_ = false;
    std::uint64_t shuffleSeed_ = 0;
};

}  // namespace kodrun
