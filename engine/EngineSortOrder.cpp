// Sorting a set's records on its sort field.
//
// Text: 1C names share long prefixes (ПОЛУЧИТЬ..., УСТАНОВИТЬ...), so comparisons of whole texts
// mostly compare equal bytes, one cache miss each. The sort first orders the records on their
// first 24 bytes, held in the sorted items themselves, on several threads for a large set;
// records that share all 24 bytes and go on are then sorted on the rest, eight bytes at a time
// (a radix sort per group of records that agree so far, an insertion sort for small groups).
// Every step is stable, so records with equal values keep their packet order, as a stable sort
// of the whole texts gives.
#include "engine/EngineSortOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <bit>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace kodrun {

namespace {

bool IsText(FieldKind kind) {
    return kind == FieldKind::String || kind == FieldKind::Memo;
}

std::string_view TextOf(const PacketColumn& c, std::size_t r) {
    return c.isNull(r) ? std::string_view() : c.textAt(r);
}

// An unsigned key whose order is the field's order for floats (empty lowest, NaN highest,
// -0 as +0) and dates (empty lowest).
std::uint64_t NumberKey(const PacketColumn& c, std::size_t r) {
    if (c.isNull(r))
        return 0;
    if (c.kind == FieldKind::Float) {
        const double v = c.floatAt(r);
        if (v != v)
            return UINT64_MAX;
        const auto bits = std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
        return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(c.dateAt(r)) + INT32_MAX + 2);
}

// Eight text bytes from `depth` on, big-endian, zero-padded past the end.
std::uint64_t TextKey(const char* text, std::size_t length, std::size_t depth) {
    if (length >= depth + 8) {
        std::uint64_t v;
        std::memcpy(&v, text + depth, 8);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap64(v);
        return v;
    }
    std::uint64_t key = 0;
    for (std::size_t i = depth; i < depth + 8; ++i) {
        key <<= 8;
        if (i < length)
            key |= static_cast<unsigned char>(text[i]);
    }
    return key;
}

// How many of the bytes from `depth` on, up to `width`, the text has: a text that ends within
// a key sorts before a longer one with the same zero-padded bytes.
std::uint32_t Taken(std::size_t length, std::size_t depth, std::size_t width) {
    return static_cast<std::uint32_t>(std::min(length - depth, width));
}

// ---- numbers, and text groups past the first 16 bytes --------------------------------------

// One record in a radix sort: its key at the current depth and how many of the key's bytes
// are the text's own (always 0 for numbers).
struct Item {
    std::uint64_t key;
    std::uint32_t record;
    std::uint32_t taken;
};

// Stable least-significant-digit radix sort of items on (key, taken), one byte per pass; a
// pass whose byte is the same for every item is skipped. `scratch` has at least as many items.
void RadixSort(Item* items, Item* scratch, std::size_t n) {
    constexpr int kKeyBytes = 8;
    std::array<std::array<std::uint32_t, 256>, kKeyBytes + 1> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = items[i].key;
        for (int b = 0; b < kKeyBytes; ++b)
            ++counts[static_cast<std::size_t>(b)][(k >> (8 * b)) & 0xFF];
        ++counts[kKeyBytes][items[i].taken & 0xFF];
    }
    Item* from = items;
    Item* to = scratch;
    auto pass = [&](std::array<std::uint32_t, 256>& count, auto digit) {
        if (count[digit(from[0])] == n)
            return;  // every item has the same digit
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t k = c;
            c = sum;
            sum += k;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[count[digit(from[i])]++] = from[i];
        std::swap(from, to);
    };
    pass(counts[kKeyBytes], [](const Item& it) { return it.taken & 0xFF; });
    for (int b = 0; b < kKeyBytes; ++b) {
        const int shift = 8 * b;
        pass(counts[static_cast<std::size_t>(b)],
             [shift](const Item& it) { return (it.key >> shift) & 0xFF; });
    }
    if (from != items)
        std::copy(from, from + n, items);
}

// Below this many records a group is finished by an insertion sort (stable, in place).
constexpr std::size_t kSmallGroup = 32;

// Sorts the records of `records` (which agree on their first `depth` bytes, and all have that
// many) on the rest of their texts, stably.
void SortTextGroup(const PacketColumn& c, std::uint32_t* records, std::size_t count,
                   std::size_t depth, std::vector<Item>& items, std::vector<Item>& scratch) {
    struct Group {
        std::size_t begin, end, depth;
    };
    auto rest = [&](std::uint32_t r, std::size_t d) { return TextOf(c, r).substr(d); };
    std::vector<Group> pending{{0, count, depth}};
    while (!pending.empty()) {
        const Group g = pending.back();
        pending.pop_back();
        std::uint32_t* first = records + g.begin;
        const std::size_t n = g.end - g.begin;
        if (n < kSmallGroup) {
            for (std::size_t i = 1; i < n; ++i) {
                const std::uint32_t moving = first[i];
                const std::string_view key = rest(moving, g.depth);
                std::size_t j = i;
                for (; j > 0 && key < rest(first[j - 1], g.depth); --j)
                    first[j] = first[j - 1];
                first[j] = moving;
            }
            continue;
        }
        items.resize(std::max(items.size(), n));
        scratch.resize(std::max(scratch.size(), n));
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view t = TextOf(c, first[i]);
            items[i] =
                Item{TextKey(t.data(), t.size(), g.depth), first[i], Taken(t.size(), g.depth, 8)};
        }
        RadixSort(items.data(), scratch.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            first[i] = items[i].record;
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && items[j].key == items[i].key && items[j].taken == items[i].taken)
                ++j;
            if (j - i > 1 && items[i].taken == 8)
                pending.push_back({g.begin + i, g.begin + j, g.depth + 8});
            i = j;
        }
    }
}

// ---- text: the first 24 bytes, in parallel -------------------------------------------------

constexpr std::size_t kPrefixWords = 3;
constexpr std::size_t kPrefixBytes = 8 * kPrefixWords;

// A record's first 24 bytes (zero-padded, as three big-endian words) and how many of them are
// its own. Most 1C names are shorter, so most records are placed without reading their texts
// again.
struct Prefix {
    std::uint64_t words[kPrefixWords];
    std::uint32_t taken;
    std::uint32_t record;
};

bool PrefixLess(const Prefix& a, const Prefix& b) {
    for (std::size_t w = 0; w < kPrefixWords; ++w) {
        if (a.words[w] != b.words[w])
            return a.words[w] < b.words[w];
    }
    return a.taken < b.taken;
}

bool SamePrefix(const Prefix& a, const Prefix& b) {
    for (std::size_t w = 0; w < kPrefixWords; ++w) {
        if (a.words[w] != b.words[w])
            return false;
    }
    return a.taken == b.taken;
}

// Runs work(0) .. work(parts - 1) at the same time, work(0) on the calling thread; the parts
// start only once every thread is there. Returns false, having run nothing, when the threads
// cannot be had.
template <class Work>
bool RunParts(std::size_t parts, const Work& work) {
    std::atomic<int> go{0};  // 1: run; -1: give up
    std::vector<std::jthread> threads;
    try {
        threads.reserve(parts - 1);
        for (std::size_t p = 1; p < parts; ++p) {
            threads.emplace_back([&work, &go, p] {
                go.wait(0);
                if (go.load() > 0)
                    work(p);
            });
        }
    } catch (const std::system_error&) {
        go.store(-1);
        go.notify_all();
        return false;
    }
    go.store(1);
    go.notify_all();
    work(0);
    return true;
}

// Below this many records per thread the sort runs on one thread.
constexpr std::size_t kRecordsPerThread = 8192;
constexpr std::size_t kMaxThreads = 8;

std::size_t ThreadsFor(std::size_t records) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(records / kRecordsPerThread, 1, std::min(cores, kMaxThreads));
}

// Sorts one run of prefixes whose records are in packet order, stably, then each group of
// records that share a whole prefix and go on, on the rest of their texts.
void SortPrefixRun(const PacketColumn& c, Prefix* first, Prefix* last, std::uint32_t* out) {
    // Records ascend within the run, so the record breaks ties as a stable sort would.
    std::sort(first, last, [](const Prefix& a, const Prefix& b) {
        return PrefixLess(a, b) || (SamePrefix(a, b) && a.record < b.record);
    });
    const std::size_t n = static_cast<std::size_t>(last - first);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = first[i].record;
    std::vector<Item> items, scratch;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && SamePrefix(first[j], first[i]))
            ++j;
        if (j - i > 1 && first[i].taken == kPrefixBytes)
            SortTextGroup(c, out + i, j - i, kPrefixBytes, items, scratch);
        i = j;
    }
}

Prefix PrefixOf(const PacketColumn& c, std::size_t r) {
    const std::string_view x = TextOf(c, r);
    Prefix p;
    for (std::size_t w = 0; w < kPrefixWords; ++w)
        p.words[w] = TextKey(x.data(), x.size(), 8 * w);
    p.taken = Taken(x.size(), 0, kPrefixBytes);
    p.record = static_cast<std::uint32_t>(r);
    return p;
}

// A sample sort: the records go to one bucket per thread by their first eight bytes, split at
// values drawn from an evenly spread sample (equal values always in the same bucket, each
// bucket's records in packet order); then the buckets are sorted at the same time.
std::vector<std::uint32_t> SortText(const PacketColumn& c, std::size_t records) {
    const std::size_t threads = ThreadsFor(records);
    std::vector<std::uint32_t> order(records);
    auto onOneThread = [&] {
        std::vector<Prefix> prefixes(records);
        for (std::size_t r = 0; r < records; ++r)
            prefixes[r] = PrefixOf(c, r);
        SortPrefixRun(c, prefixes.data(), prefixes.data() + records, order.data());
        return order;
    };
    if (threads == 1)
        return onOneThread();

    constexpr std::size_t kSamplesPerBucket = 64;
    const std::size_t samples = threads * kSamplesPerBucket;
    auto headOf = [&](std::size_t r) {
        const std::string_view x = TextOf(c, r);
        return TextKey(x.data(), x.size(), 0);
    };
    std::vector<std::uint64_t> sample(samples);
    for (std::size_t i = 0; i < samples; ++i)
        sample[i] = headOf(i * records / samples);
    std::sort(sample.begin(), sample.end());
    std::vector<std::uint64_t> splitters;
    for (std::size_t b = 1; b < threads; ++b)
        splitters.push_back(sample[b * kSamplesPerBucket]);

    const std::size_t chunk = (records + threads - 1) / threads;
    // counts[t][b]: records of chunk t in bucket b, then the position of the next one.
    std::vector<std::vector<std::size_t>> counts(threads, std::vector<std::size_t>(threads));
    std::vector<std::size_t> bucketStart(threads + 1);
    std::vector<std::uint8_t> bucket(records);
    // Not zeroed: each thread touches the pages of its own records first.
    const auto placed = std::make_unique_for_overwrite<Prefix[]>(records);
    bool counted = false;
    std::barrier sync(static_cast<std::ptrdiff_t>(threads), [&]() noexcept {
        // Between counting and placing (only): the positions, bucket by bucket, chunk by chunk.
        if (std::exchange(counted, true))
            return;
        std::size_t position = 0;
        for (std::size_t b = 0; b < threads; ++b) {
            bucketStart[b] = position;
            for (std::size_t t = 0; t < threads; ++t)
                position += std::exchange(counts[t][b], position);
        }
        bucketStart[threads] = position;
    });
    const bool ran = RunParts(threads, [&](std::size_t t) {
        const std::size_t begin = std::min(records, t * chunk);
        const std::size_t end = std::min(records, begin + chunk);
        for (std::size_t r = begin; r < end; ++r) {
            const std::uint64_t head = headOf(r);
            bucket[r] = static_cast<std::uint8_t>(
                std::upper_bound(splitters.begin(), splitters.end(), head) - splitters.begin());
            ++counts[t][bucket[r]];
        }
        sync.arrive_and_wait();
        for (std::size_t r = begin; r < end; ++r)
            placed[counts[t][bucket[r]]++] = PrefixOf(c, r);
        sync.arrive_and_wait();
        SortPrefixRun(c, placed.get() + bucketStart[t], placed.get() + bucketStart[t + 1],
                      order.data() + bucketStart[t]);
    });
    return ran ? order : onOneThread();
}

}  // namespace

std::vector<std::uint32_t> SortRecords(const PacketColumn& column, std::size_t records) {
    const bool text = IsText(column.kind);
    bool sorted = true;
    if (text) {
        std::string_view prev = records > 0 ? TextOf(column, 0) : std::string_view();
        for (std::size_t r = 1; r < records && sorted; ++r) {
            const std::string_view t = TextOf(column, r);
            sorted = prev <= t;
            prev = t;
        }
    } else {
        for (std::size_t r = 1; r < records && sorted; ++r)
            sorted = NumberKey(column, r - 1) <= NumberKey(column, r);
    }
    if (sorted)
        return {};
    if (text)
        return SortText(column, records);

    std::vector<Item> items(records), scratch(records);
    for (std::size_t r = 0; r < records; ++r)
        items[r] = Item{NumberKey(column, r), static_cast<std::uint32_t>(r), 0};
    RadixSort(items.data(), scratch.data(), records);
    std::vector<std::uint32_t> order(records);
    for (std::size_t i = 0; i < records; ++i)
        order[i] = items[i].record;
    return order;
}

}  // namespace kodrun
