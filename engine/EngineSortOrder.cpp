#include "engine/EngineSortOrder.h"

#include <algorithm>
#include <array>
#include <bit>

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
std::uint64_t TextKey(std::string_view t, std::size_t depth) {
    if (t.size() >= depth + 8) {
        std::uint64_t v;
        std::memcpy(&v, t.data() + depth, 8);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap64(v);
        return v;
    }
    std::uint64_t key = 0;
    for (std::size_t i = depth; i < depth + 8; ++i) {
        key <<= 8;
        if (i < t.size())
            key |= static_cast<unsigned char>(t[i]);
    }
    return key;
}

// One record in the sort: its key at the current depth and, for text, how many of the key's
// eight bytes are the text's own (8: the text may go on; fewer: it ends within the key, so a
// shorter text sorts before a longer one with the same zero-padded bytes).
struct Item {
    std::uint64_t key;
    std::uint32_t record;
    std::uint32_t taken;
};

// Stable least-significant-digit radix sort of items on (key, taken), one byte per pass; a
// pass whose byte is the same for every item is skipped. `scratch` has at least as many items.
void RadixSort(Item* items, Item* scratch, std::size_t n, bool withTaken) {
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
        for (std::uint32_t c : count) {
            if (c == n)
                return;  // every item has the same digit
        }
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
    if (withTaken)
        pass(counts[kKeyBytes], [](const Item& it) { return it.taken & 0xFF; });
    for (int b = 0; b < kKeyBytes; ++b) {
        const int shift = 8 * b;
        pass(counts[static_cast<std::size_t>(b)],
             [shift](const Item& it) { return (it.key >> shift) & 0xFF; });
    }
    if (from != items)
        std::copy(from, from + n, items);
}

// Below this many records a group is finished by a comparison sort of the rest of its texts.
constexpr std::size_t kSmallGroup = 48;

// Sorts text records on their bytes: eight bytes at a time, each group of records that agree
// on all bytes so far sorted again on the next eight. Every step is stable, so equal texts
// keep their packet order.
void SortText(const PacketColumn& c, std::vector<Item>& items) {
    std::vector<Item> scratch(items.size());
    struct Group {
        std::size_t begin, end, depth;
    };
    std::vector<Group> pending{{0, items.size(), 0}};
    while (!pending.empty()) {
        const Group g = pending.back();
        pending.pop_back();
        Item* first = items.data() + g.begin;
        const std::size_t n = g.end - g.begin;
        if (n < kSmallGroup) {
            std::stable_sort(first, first + n, [&](const Item& a, const Item& b) {
                return TextOf(c, a.record).substr(g.depth) < TextOf(c, b.record).substr(g.depth);
            });
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view t = TextOf(c, first[i].record);
            first[i].key = TextKey(t, g.depth);
            first[i].taken =
                static_cast<std::uint32_t>(std::min<std::size_t>(t.size() - g.depth, 8));
        }
        RadixSort(first, scratch.data(), n, true);
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && first[j].key == first[i].key && first[j].taken == first[i].taken)
                ++j;
            if (j - i > 1 && first[i].taken == 8)
                pending.push_back({g.begin + i, g.begin + j, g.depth + 8});
            i = j;
        }
    }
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

    std::vector<Item> items(records);
    for (std::size_t r = 0; r < records; ++r)
        items[r].record = static_cast<std::uint32_t>(r);
    if (text) {
        SortText(column, items);
    } else {
        for (std::size_t r = 0; r < records; ++r)
            items[r].key = NumberKey(column, r);
        std::vector<Item> scratch(records);
        RadixSort(items.data(), scratch.data(), records, false);
    }
    std::vector<std::uint32_t> order(records);
    for (std::size_t i = 0; i < records; ++i)
        order[i] = items[i].record;
    return order;
}

}  // namespace kodrun
