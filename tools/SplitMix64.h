#pragma once
// A small deterministic pseudo-random generator (splitmix64). Its output depends only on the
// seed, on every machine and standard library, which the catalogue generator needs: the same
// (size, seed) must give the same bytes everywhere. Integer arithmetic only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodrun {

class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    // The splitmix64 finaliser: a bijection of 64-bit values.
    static constexpr std::uint64_t Mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        return Mix(state_);
    }
    // Uniform enough in [0, n) for the small n used here; 0 when n is 0.
    std::uint64_t below(std::uint64_t n) { return n ? next() % n : 0; }
    // In [lo, hi].
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + below(hi - lo + 1); }
    bool chance(unsigned percent) { return below(100) < percent; }
    std::uint32_t next32() { return static_cast<std::uint32_t>(next() >> 32); }

    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(below(items.size()))];
    }

  private:
    std::uint64_t state_;
};

}  // namespace kodrun
