// The order a set shows its records in: every record once, ascending on the sort field, text
// in byte order with empty values as "", and records with equal values in packet order. The
// expected order is a plain stable sort of the packet's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/ClientDataSet.h"

namespace kodrun {
namespace {

// One record's sort value; nullopt is an empty value.
struct TextRecord {
    std::optional<std::string> value;
};

FieldSpec Spec(const char* name, FieldKind kind, std::uint32_t size) {
    FieldSpec f;
    f.name = name;
    f.kind = kind;
    f.size = size;
    return f;
}

// A set of ID (the packet index) and the sort field.
DataSetSpec SortSpec(const char* field, FieldKind kind, std::uint32_t size) {
    DataSetSpec spec;
    spec.componentName = "ClientDataSetSort";
    spec.fields = {Spec("ID", FieldKind::Float, 0), Spec(field, kind, size)};
    spec.sortField = field;
    return spec;
}

DataSetSpec TextSpec(FieldKind kind) {
    return SortSpec("NAME", kind, kind == FieldKind::Memo ? 0u : 200u);
}

// Opens a set sorted on NAME over the records and returns the packet indexes it shows.
std::vector<std::size_t> ShownOrder(const std::vector<TextRecord>& records, FieldKind kind) {
    const DataSetSpec spec = TextSpec(kind);
    PacketBuilder b({{"ID", FieldKind::Float, 0}, {"NAME", kind, spec.fields[1].size}});
    for (std::size_t i = 0; i < records.size(); ++i) {
        b.beginRecord();
        b.setFloat(0, static_cast<double>(i));
        if (records[i].value)
            b.setText(1, *records[i].value);
        b.endRecord();
    }
    ClientDataSet set(spec);
    set.LoadFromPacket(b.finish());
    std::vector<std::size_t> shown;
    for (std::size_t r = 0; r < set.recordCount(); ++r)
        shown.push_back(static_cast<std::size_t>(set.floatValue(r, 0)));
    return shown;
}

std::vector<std::size_t> ExpectedOrder(const std::vector<TextRecord>& records) {
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto text = [&](std::size_t i) { return records[i].value.value_or(std::string()); };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return text(a) < text(b); });
    return order;
}

// 1C-like names: a handful of long shared stems (CP1251), then short tails, with exact
// duplicates, empty values, empty texts, NUL bytes and names that differ only in trailing
// NULs or in the byte right after an 8- or 16-byte boundary.
std::vector<TextRecord> NamesWithLongPrefixes(std::size_t count, unsigned seed) {
    const std::vector<std::string> stems = {
        "\xCF\xCE\xCB\xD3\xD7\xC8\xD2\xDC",                  // ПОЛУЧИТЬ
        "\xD3\xD1\xD2\xC0\xCD\xCE\xC2\xC8\xD2\xDC",          // УСТАНОВИТЬ
        "\xC7\xC0\xCF\xCE\xCB\xCD\xC8\xD2\xDC\xD2\xC0\xC1",  // ЗАПОЛНИТЬТАБ
        "\xCF\xCE\xCB\xD3\xD7\xC8\xD2\xDC\xC7\xCD\xC0\xD7\xC5\xCD\xC8\xC5",  // ПОЛУЧИТЬЗНАЧЕНИЕ
        "ABCDEFGH",
        "ABCDEFG",
        "ABCDEFGHABCDEFGH",
        ""};
    const std::vector<std::string> tails = {"",
                                            "A",
                                            "B",
                                            "AA",
                                            std::string(1, '\0'),
                                            std::string(2, '\0'),
                                            std::string("A\0B", 3),
                                            "\xFF",
                                            "\x80",
                                            "12345678",
                                            "123456789",
                                            "ZZZZZZZZZZZZZZZZZZZZ"};
    std::mt19937 rng(seed);
    std::vector<TextRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned pick = rng() % 100;
        if (pick < 3) {
            out.push_back({std::nullopt});
            continue;
        }
        std::string name = stems[rng() % stems.size()];
        const unsigned parts = rng() % 4;
        for (unsigned p = 0; p < parts; ++p)
            name += tails[rng() % tails.size()];
        out.push_back({name});
    }
    return out;
}

TEST(SortOrder, TextWithLongCommonPrefixesSortsAsAStableByteSort) {
    // Sizes below and well above the point where groups stop being sorted by comparisons, and
    // one large enough to be sorted on several threads.
    for (std::size_t count :
         {std::size_t{1}, std::size_t{2}, std::size_t{40}, std::size_t{5000}, std::size_t{70000}}) {
        for (FieldKind kind : {FieldKind::String, FieldKind::Memo}) {
            const std::vector<TextRecord> records = NamesWithLongPrefixes(count, 7 + count);
            EXPECT_EQ(ShownOrder(records, kind), ExpectedOrder(records))
                << count << " records, kind " << FieldKindName(kind);
        }
    }
}

TEST(SortOrder, EqualTextsOfAnyLengthKeepPacketOrder) {
    // Thousands of equal values, long ones among them: every group stays in packet order.
    std::vector<TextRecord> records;
    for (std::size_t i = 0; i < 3000; ++i) {
        switch (i % 4) {
            case 0:
                records.push_back({std::string(150, 'x')});
                break;
            case 1:
                records.push_back({std::nullopt});
                break;
            case 2:
                records.push_back({std::string()});
                break;
            default:
                records.push_back({std::string(150, 'x') + std::string(1, '\0')});
                break;
        }
    }
    std::shuffle(records.begin(), records.end(), std::mt19937(3));
    EXPECT_EQ(ShownOrder(records, FieldKind::Memo), ExpectedOrder(records));
}

TEST(SortOrder, FloatsEmptyFirstNegativeZeroAsZeroNanLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::optional<double>> values = {
        2.5, std::nullopt, -0.0, nan, -inf, 0.0, -1e300, 1e-300, std::nullopt, inf, -2.5, 0.0};
    const std::size_t count = values.size() * 100;
    PacketBuilder b({{"ID", FieldKind::Float, 0}, {"V", FieldKind::Float, 0}});
    std::mt19937 rng(5);
    std::vector<std::size_t> valueOf(count);
    for (std::size_t i = 0; i < count; ++i) {
        valueOf[i] = rng() % values.size();
        b.beginRecord();
        b.setFloat(0, static_cast<double>(i));
        if (values[valueOf[i]])
            b.setFloat(1, *values[valueOf[i]]);
        b.endRecord();
    }
    ClientDataSet set(SortSpec("V", FieldKind::Float, 0));
    set.LoadFromPacket(b.finish());
    // Rank of each distinct value in the field's order.
    auto rank = [&](std::size_t v) -> int {
        if (!values[v])
            return 0;
        const double x = *values[v];
        if (std::isnan(x))
            return 100;
        const std::vector<double> ordered = {-inf, -1e300, -2.5, 0.0, 1e-300, 2.5, inf};
        return 1 + static_cast<int>(std::find(ordered.begin(), ordered.end(), x == 0 ? 0.0 : x) -
                                    ordered.begin());
    };
    std::vector<std::size_t> expected(count);
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return rank(valueOf[a]) < rank(valueOf[b]);
    });
    ASSERT_EQ(set.recordCount(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r)
        ASSERT_EQ(static_cast<std::size_t>(set.floatValue(r, 0)), expected[r]) << "row " << r;
}

}  // namespace
}  // namespace kodrun
