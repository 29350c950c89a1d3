#pragma once
// What changed in the functions between two catalogues, matched by CODE. Of the functions
// before, only a snapshot is kept: CODE, FUNCNAME, CODETOP, CODEOBJ and a hash of every other
// field but IDTHIS, so a refresh need not hold two whole catalogues. A function is changed
// when any field but IDTHIS differs. No widgets. Texts are CP1251.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kodrun {

class Packet;

struct FunctionSummary {
    double code = 0;
    std::string funcName;
    double codeTop = 0;
    double codeObj = 0;
};

struct CatalogueChanges;
class FunctionsSnapshot;
CatalogueChanges CompareFunctions(const FunctionsSnapshot& before, const FunctionsSnapshot& after);

class FunctionsSnapshot {
  public:
    FunctionsSnapshot() = default;
    // The functions of a packet (fields found by name, in any order; a missing field counts
    // as empty). Of two records with one CODE the first counts.
    explicit FunctionsSnapshot(const Packet& functions);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Bytes the snapshot holds.
    std::size_t memoryBytes() const;

  private:
    friend CatalogueChanges CompareFunctions(const FunctionsSnapshot&, const FunctionsSnapshot&);
    struct Entry {
        FunctionSummary summary;
        std::uint64_t restHash = 0;
    };
    std::vector<Entry> entries_;  // in record order, duplicates of a CODE left out
    std::unordered_map<double, std::size_t> byCode_;
};

struct CatalogueChanges {
    // New: in the fresh catalogue only; changed: in both, some field differs; removed: in the
    // old one only (with what the old one held of it). New and changed keep the fresh
    // catalogue's record order, removed the old one's.
    std::vector<FunctionSummary> added;
    std::vector<FunctionSummary> changed;
    std::vector<FunctionSummary> removed;
    bool empty() const { return added.empty() && changed.empty() && removed.empty(); }
};

CatalogueChanges CompareFunctions(const FunctionsSnapshot& before, const FunctionsSnapshot& after);
CatalogueChanges CompareFunctions(const FunctionsSnapshot& before, const Packet& after);

}  // namespace kodrun
