#pragma once
// A value -> rows index of one float field of an open record set: for every value, the sorted
// positions of the records that hold it, in ascending order. Built once in O(n) when the field
// is first filtered on; a lookup then costs O(1), and its result is a view (no copy).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kodrun {

class EngineValueIndex {
  public:
    // `value(p, out)` gives the value at sorted position p, or false when it is empty.
    // Empty values and NaN are not indexed (they match no filter value).
    template <class ValueAt>
    EngineValueIndex(std::size_t positions, ValueAt value);

    std::span<const std::uint32_t> find(double value) const;

  private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t start = 0;
        std::uint32_t count = 0;  // 0: slot unused
        std::uint32_t filled = 0;
    };
    static std::uint64_t KeyOf(double v);  // -0 and +0 are one key
    static std::uint64_t Hash(std::uint64_t key);
    Slot& slotFor(std::uint64_t key);  // inserts when absent
    const Slot* findSlot(std::uint64_t key) const;
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::vector<std::uint32_t> positions_;
};

template <class ValueAt>
EngineValueIndex::EngineValueIndex(std::size_t positions, ValueAt value) : slots_(16) {
    // Pass 1: count the records of each value.
    std::size_t indexed = 0;
    double v;
    for (std::size_t p = 0; p < positions; ++p) {
        if (value(p, v) && v == v) {
            ++slotFor(KeyOf(v)).count;
            ++indexed;
        }
    }
    // Each value gets a run of positions; pass 2 fills the runs in ascending position order.
    std::uint32_t next = 0;
    for (Slot& s : slots_) {
        s.start = next;
        next += s.count;
    }
    positions_.resize(indexed);
    for (std::size_t p = 0; p < positions; ++p) {
        if (value(p, v) && v == v) {
            Slot& s = slotFor(KeyOf(v));
            positions_[s.start + s.filled++] = static_cast<std::uint32_t>(p);
        }
    }
}

}  // namespace kodrun
