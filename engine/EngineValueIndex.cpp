/*
 * Hash table with linear probing that maps a double's bits to a run of positions in one shared
 * array. The constructor template calls slotFor to count, then again to fill the runs, and find
 * only reads after that. A zero count marks a free slot, so whoever inserts through slotFor must
 * raise count before the next call.
 */
#include "engine/EngineValueIndex.h"

#include <bit>

namespace kodrun {

std::uint64_t EngineValueIndex::KeyOf(double v) {
    return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
}

std::uint64_t EngineValueIndex::Hash(std::uint64_t key) {
    // The splitmix64 finaliser: spreads whole numbers (the usual keys) over all bits.
    key ^= key >> 30;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 27;
    key *= 0x94D049BB133111EBull;
    key ^= key >> 31;
    return key;
}

void EngineValueIndex::grow() {
    // Doubling from 16 keeps the size a power of two, which the mask in each probe relies on.
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.count == 0)
            continue;
        std::size_t i = Hash(s.key) & mask;
        while (slots_[i].count != 0)
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

EngineValueIndex::Slot& EngineValueIndex::slotFor(std::uint64_t key) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(key) & mask;
    while (slots_[i].count != 0) {
        if (slots_[i].key == key)
            return slots_[i];
        i = (i + 1) & mask;
    }
    // A new value: keep the table at most half full.
    if ((used_ + 1) * 2 > slots_.size()) {
        // Growing moves the slots, so the free index found above is stale and the key is probed
        // again.
        grow();
        mask = slots_.size() - 1;
        i = Hash(key) & mask;
        while (slots_[i].count != 0)
            i = (i + 1) & mask;
    }
    ++used_;
    slots_[i].key = key;
    return slots_[i];
}

const EngineValueIndex::Slot* EngineValueIndex::findSlot(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(key) & mask;
    while (slots_[i].count != 0) {
        if (slots_[i].key == key)
            return &slots_[i];
        i = (i + 1) & mask;
    }
    return nullptr;
}

std::span<const std::uint32_t> EngineValueIndex::find(double value) const {
    if (value != value)
        return {};
    const Slot* s = findSlot(KeyOf(value));
    if (!s)
        return {};
    return std::span<const std::uint32_t>(positions_.data() + s->start, s->count);
}

}  // namespace kodrun
