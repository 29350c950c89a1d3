#include "engine/EngineSortOrder.h"

#include <algorithm>
#include <bit>

namespace kodrun {

namespace {

bool IsText(FieldKind kind) {
    return kind == FieldKind::String || kind == FieldKind::Memo;
}

// An unsigned key whose order is the field's order: empty lowest, NaN highest for floats;
// for text the first eight bytes (zero-padded, big-endian), ties broken on the whole text.
std::uint64_t KeyOf(const PacketColumn& c, std::size_t r) {
    if (c.isNull(r))
        return 0;
    switch (c.kind) {
        case FieldKind::Float: {
            const double v = c.floatAt(r);
            if (v != v)
                return UINT64_MAX;
            const auto bits = std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
            return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
        }
        case FieldKind::Date:
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(c.dateAt(r)) + INT32_MAX +
                                              2);
        case FieldKind::String:
        case FieldKind::Memo: {
            const std::string_view t = c.textAt(r);
            std::uint64_t key = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                key <<= 8;
                if (i < t.size())
                    key |= static_cast<unsigned char>(t[i]);
            }
            return key;
        }
    }
    return 0;
}

// Three-way comparison of records a and b in the field's order.
int Compare(const PacketColumn& c, std::size_t a, std::size_t b) {
    if (IsText(c.kind)) {
        const std::string_view x = c.isNull(a) ? std::string_view() : c.textAt(a);
        const std::string_view y = c.isNull(b) ? std::string_view() : c.textAt(b);
        return x.compare(y);
    }
    const std::uint64_t x = KeyOf(c, a), y = KeyOf(c, b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

std::vector<std::uint32_t> SortRecords(const PacketColumn& column, std::size_t records) {
    bool sorted = true;
    for (std::size_t r = 1; r < records && sorted; ++r)
        sorted = Compare(column, r - 1, r) <= 0;
    if (sorted)
        return {};

    struct Item {
        std::uint64_t key;
        std::uint32_t record;
    };
    std::vector<Item> items(records);
    for (std::size_t r = 0; r < records; ++r)
        items[r] = Item{KeyOf(column, r), static_cast<std::uint32_t>(r)};
    const bool text = IsText(column.kind);
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return text && Compare(column, a.record, b.record) < 0;
    });
    std::vector<std::uint32_t> order(records);
    for (std::size_t i = 0; i < records; ++i)
        order[i] = items[i].record;
    return order;
}

}  // namespace kodrun
