/*
 * Turns a function count and a seed into three packets of made-up records, and can write them out
 * as files. The constructor fixes the number of topics and groups; generate() then draws the tree
 * of counts, codes and names from one shared random stream, so the order of its draws is part of
 * the result. Each function's header, text and details come from a stream of its own, which is
 * replayed: once for the sort key, once for the record. Record order is settled last, on index
 * arrays, so sorting or shuffling never alters a record's content.
 */
#include "tools/CatalogueGenerator.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <vector>

#include "catalogue/CatalogueSets.h"
#include "tools/GeneratorVocabulary.h"
#include "tools/RoutineWriter.h"
#include "tools/SplitMix64.h"
#include "util/CivilDate.h"
#include "util/StringUtils.h"

namespace kodrun {

namespace {

// One salt per purpose keeps the streams apart although they start from the same seed. Changing a
// salt or the step changes the output for every seed.
constexpr std::uint64_t kStructureSalt = 0x5EEDC0DE15A7B1E5ull;
constexpr std::uint64_t kFunctionSalt = 0xF00DFACE0B5E55EDull;
constexpr std::uint64_t kIdSalt = 0x1D7415C0FFEE1234ull;
constexpr std::uint64_t kShuffleSalt = 0x5A1F7EDD0C5E7A11ull;
// The step is odd, so multiplying it by different indices modulo 2^64 gives different products.
constexpr std::uint64_t kStreamStep = 0x632BE59BD9B4E019ull;

// Quantiles of routine text length (parts per million -> characters), interpolated linearly.
struct LengthPoint {
    std::uint64_t ppm;
    std::uint64_t length;
};
// RoutineLengthAt needs the ppm column to rise strictly from 0 to 1000000: equal neighbours would
// make it divide by zero, and a lower last point would leave some quantiles outside the table.
constexpr std::array<LengthPoint, 11> kLengths = {{{0, 60},
                                                   {100000, 150},
                                                   {250000, 280},
                                                   {500000, 500},
                                                   {750000, 750},
                                                   {900000, 1250},
                                                   {950000, 2000},
                                                   {990000, 7000},
                                                   {999000, 18000},
                                                   {999900, 100000},
                                                   {1000000, 150000}}};

// Splits `total` among `count` parts with the given weights; every part gets at least
// `minEach` (the caller makes sure that total >= minEach * count).
std::vector<std::uint64_t> Apportion(std::uint64_t total, const std::vector<std::uint64_t>& weights,
                                     std::uint64_t minEach, SplitMix64& rng) {
    // Each part gets its rounded-down share of what is left after the minimums, then the units
    // lost to rounding go out one by one. With total 10, weights {1, 2} and minEach 1, the rest is
    // 8, the shares are 2 and 5, and the one unit over makes {4, 6} or {3, 7}.
    const std::size_t count = weights.size();
    std::vector<std::uint64_t> parts(count, minEach);
    if (count == 0)
        return parts;
    const std::uint64_t rest = total - minEach * count;
    const std::uint64_t sum = std::accumulate(weights.begin(), weights.end(), std::uint64_t{0});
    std::uint64_t given = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t share = rest * weights[i] / sum;
        parts[i] += share;
        given += share;
    }
    // Rounding loses less than one unit per part, so fewer than `count` units remain and no part
    // gets two. The random start keeps the first parts from being favoured; it is drawn even when
    // nothing remains.
    const std::size_t start = static_cast<std::size_t>(rng.below(count));
    for (std::uint64_t k = 0; k < rest - given; ++k)
        ++parts[(start + k) % count];
    return parts;
}

// A shuffled 1..count.
std::vector<std::uint64_t> Codes(std::uint64_t count, SplitMix64& rng) {
    // Codes start at 1, so no record has code 0, and a permutation makes them unique without any
    // check for repeats.
    std::vector<std::uint64_t> codes(count);
    std::iota(codes.begin(), codes.end(), std::uint64_t{1});
    for (std::size_t i = codes.size(); i > 1; --i) {
        std::swap(codes[i - 1], codes[static_cast<std::size_t>(rng.below(i))]);
    }
    return codes;
}

template <class T>
void Shuffle(std::vector<T>& items, SplitMix64& rng) {
    for (std::size_t i = items.size(); i > 1; --i) {
        std::swap(items[i - 1], items[static_cast<std::size_t>(rng.below(i))]);
    }
}

std::vector<std::string> TopicNames(std::uint64_t count, const GeneratorVocabulary& v,
                                    SplitMix64& rng) {
    // Names come in three tiers, each used only when the ones before are too few: bare themes,
    // "theme: qualifier" pairs, then "theme 2", "theme 3" and so on. Both shuffles happen before
    // the cut to `count`, so a short list is a random choice rather than the head of the
    // vocabulary.
    std::vector<std::string> names = v.topicThemes;
    Shuffle(names, rng);
    if (names.size() < count) {
        std::vector<std::string> combined;
        for (const auto& theme : v.topicThemes) {
            for (const auto& q : v.topicQualifiers)
                combined.push_back(theme + ": " + q);
        }
        Shuffle(combined, rng);
        names.insert(names.end(), combined.begin(), combined.end());
    }
    // Every pass adds one name per theme, so the loop ends only if the vocabulary has at least one
    // theme.
    for (std::size_t n = 2; names.size() < count; ++n) {
        for (const auto& theme : v.topicThemes)
            names.push_back(theme + " " + std::to_string(n));
    }
    names.resize(count);
    return names;
}

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What is drawn for a group: `name` is the text of its record, `object` goes into the module paths
// of its functions.
struct GroupInfo {
    std::string object;
    std::string name;
};

GroupInfo GroupName(const GeneratorVocabulary& v, SplitMix64& rng) {
    GroupInfo g;
    g.object = rng.pick(v.groupObjects);
    // The script of the object decides the language of the kind, so an ASCII object is never
    // paired with a word from the other list.
    if (IsAscii(g.object)) {
        g.name = rng.pick(v.groupKindsEnglish) + " " + g.object;
        return g;
    }
    const std::size_t kind = static_cast<std::size_t>(rng.below(v.groupKinds.size()));
    g.name = v.groupKinds[kind] + " " + g.object;
    // Only the first entry of groupKinds takes a variant suffix, so the position of that entry in
    // the vocabulary matters. The suffix goes into `object` as well, which keeps the group's name
    // and its functions' paths in agreement.
    if (kind == 0) {
        g.object += rng.pick(v.groupVariants);
        g.name = v.groupKinds[kind] + " " + g.object;
    }
    return g;
}

std::string Hex16(std::uint64_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    // Digits are filled from the lowest nibble leftwards and leading zeros stay: 0x1F gives
    // "000000000000001F".
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kHex[v & 15];
        v >>= 4;
    }
    return s;
}

std::size_t FieldIndex(const std::vector<FieldDef>& fields, const char* name) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return i;
    }
    // Throwing here stops generation when the schema lacks a field, instead of letting a value
    // land in the wrong column.
    throw Error(std::string("generator: no field ") + name);
}

SplitMix64 FunctionStream(std::uint64_t seed, std::uint64_t index) {
    // The stream depends on the seed and the index alone, so a function's header and text can be
    // drawn in any order, and repeatedly, with the same result.
    return SplitMix64(
        SplitMix64::Mix(SplitMix64::Mix(seed ^ kFunctionSalt) + kStreamStep * (index + 1)));
}

}  // namespace

CatalogueGenerator::CatalogueGenerator(std::uint64_t functionCount, std::uint64_t seed)
    : functions_(functionCount), seed_(seed) {
    // Both counts are rounded to the nearest: 1499 functions give 1 topic, 1500 give 2.
    topics_ = std::max<std::uint64_t>(1, (functionCount + 500) / 1000);
    // There must be no fewer groups than topics, because generate() gives every topic at least one
    // group. The bound matters below 5 functions, where the division yields 0.
    groups_ = std::max<std::uint64_t>(topics_, (functionCount + 5) / 10);
}

std::size_t CatalogueGenerator::RoutineLengthAt(std::uint32_t u) {
    const std::uint64_t x = u;
    // Table points are scaled to the 2^32 range of `u`. For u = 2^31 the 500000 point scales to
    // exactly 2^31, so the fourth segment is taken at its start and the length is 500.
    auto scaled = [](std::uint64_t ppm) { return (ppm << 32) / 1000000; };
    for (std::size_t i = 0; i + 1 < kLengths.size(); ++i) {
        const std::uint64_t lo = scaled(kLengths[i].ppm);
        const std::uint64_t hi = scaled(kLengths[i + 1].ppm);
        if (x < hi) {
            const std::uint64_t a = kLengths[i].length;
            const std::uint64_t b = kLengths[i + 1].length;
            return static_cast<std::size_t>(a + (b - a) * (x - lo) / (hi - lo));
        }
    }
    // The last point scales to 2^32, above any 32-bit `u`, so the loop has already returned by
    // here.
    return static_cast<std::size_t>(kLengths.back().length);
}

namespace {

// Fisher-Yates with the generator's own source, so that the order is the same everywhere.
void Shuffle(std::vector<std::size_t>& order, SplitMix64& rng) {
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[static_cast<std::size_t>(rng.below(i))]);
}

}  // namespace

GeneratedCatalogue CatalogueGenerator::generate() const {
    const GeneratorVocabulary& v = GeneratorVocabulary::Get();
    const RoutineWriter writer(v);
    SplitMix64 rng(SplitMix64::Mix(seed_ ^ kStructureSalt));

    // The tree: groups per topic, functions per group, codes.
    std::vector<std::uint64_t> topicWeights(topics_);
    // Weights run from 50 to 149 if below(100) yields 0 to 99, so topics differ in size only
    // moderately.
    for (auto& w : topicWeights)
        w = 50 + rng.below(100);
    const std::vector<std::uint64_t> groupsPerTopic = Apportion(groups_, topicWeights, 1, rng);
    std::vector<std::uint64_t> groupWeights(groups_);
    for (auto& w : groupWeights) {
        w = 1 + rng.below(10);  // one draw per statement: the order of draws is fixed
        if (rng.chance(10))
            w *= 6;
    }
    // With 0 functions there is still one group; a minimum of 1 would then make the subtraction in
    // Apportion wrap around.
    const std::vector<std::uint64_t> functionsPerGroup =
        Apportion(functions_, groupWeights, functions_ >= groups_ ? 1 : 0, rng);
    const std::vector<std::uint64_t> topicCodes = Codes(topics_, rng);
    const std::vector<std::uint64_t> groupCodes = Codes(groups_, rng);
    const std::vector<std::uint64_t> functionCodes = Codes(functions_, rng);
    const std::vector<std::string> topicNames = TopicNames(topics_, v, rng);

    // The shuffle has its own stream, so turning it on moves no draw of `rng` and the records stay
    // the same.
    SplitMix64 shuffler(SplitMix64::Mix(shuffleSeed_ ^ kShuffleSalt));
    // All three sets draw from the same shuffler in turn, so the calls must stay in the order
    // topics, groups, functions. Without a shuffle the given order is left as it is.
    auto reorder = [&](std::vector<std::size_t>& order) {
        if (shuffle_)
            Shuffle(order, shuffler);
    };

    GeneratedCatalogue out;
    {
        std::vector<std::size_t> order(topics_);
        std::iota(order.begin(), order.end(), std::size_t{0});
        reorder(order);
        PacketBuilder b(PacketFieldsFor(CatalogueSet::Topics, false));
        for (std::size_t t : order) {
            b.beginRecord();
            // The number comes from the tree index, not from the position in the file, so it
            // survives a shuffle.
            b.setFloat(0, static_cast<double>(t + 1));
            b.setFloat(1, static_cast<double>(topicCodes[t]));
            b.setText(2, topicNames[t]);
            b.endRecord();
        }
        out.topics = b.finish();
    }

    std::vector<std::size_t> topicOfGroup(groups_);
    std::vector<std::uint64_t> groupNumber(groups_);
    std::vector<GroupInfo> groupInfo(groups_);
    // `g` runs on across topics, and the counts add up to groups_, so every group is filled
    // exactly once.
    for (std::size_t t = 0, g = 0; t < topics_; ++t) {
        for (std::uint64_t k = 0; k < groupsPerTopic[t]; ++k, ++g) {
            topicOfGroup[g] = t;
            groupNumber[g] = k + 1;
            groupInfo[g] = GroupName(v, rng);
        }
    }
    {
        std::vector<std::size_t> order(groups_);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Groups with equal numbers keep topic order. Two topics holding 2 and 1 groups have the
        // numbers 1, 2, 1 and come out as groups 0, 2, 1.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return groupNumber[a] < groupNumber[b];
        });
        reorder(order);
        PacketBuilder b(PacketFieldsFor(CatalogueSet::Groups, false));
        for (std::size_t g : order) {
            b.beginRecord();
            b.setFloat(0, static_cast<double>(groupNumber[g]));
            b.setFloat(1, static_cast<double>(groupCodes[g]));
            b.setFloat(2, static_cast<double>(topicCodes[topicOfGroup[g]]));
            b.setText(3, groupInfo[g].name);
            b.endRecord();
        }
        out.groups = b.finish();
    }

    // Functions in the tree's order; each one has its own stream, so its header can be drawn
    // alone to find the sort order before the texts are written.
    std::vector<std::size_t> groupOfFunction(functions_);
    std::vector<std::uint64_t> functionNumber(functions_);
    for (std::size_t g = 0, f = 0; g < groups_; ++g) {
        for (std::uint64_t k = 0; k < functionsPerGroup[g]; ++k, ++f) {
            groupOfFunction[f] = g;
            functionNumber[f] = k + 1;
        }
    }
    std::vector<std::string> sortKeys(functions_);
    for (std::size_t f = 0; f < functions_; ++f) {
        SplitMix64 stream = FunctionStream(seed_, f);
        // The header must be the first thing drawn from a fresh stream, here and in the loop
        // below, or the key would belong to another name than the record's.
        sortKeys[f] = Uppered(writer.header(stream).name);
    }
    std::vector<std::size_t> order(functions_);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sortKeys[a] < sortKeys[b]; });
    reorder(order);

    const std::vector<FieldDef> fields = PacketFieldsFor(CatalogueSet::Functions, true);
    const std::size_t iNumPP = FieldIndex(fields, "NUMPP"), iCode = FieldIndex(fields, "CODE"),
                      iCodeObj = FieldIndex(fields, "CODEOBJ"),
                      iCodeTop = FieldIndex(fields, "CODETOP"), iId = FieldIndex(fields, "IDTHIS"),
                      iName = FieldIndex(fields, "FUNCNAME"),
                      iDate = FieldIndex(fields, "FUNCDATE"),
                      iVers = FieldIndex(fields, "FUNCVERS"),
                      iAuthor = FieldIndex(fields, "FUNCAUTHOR"),
                      iPrim = FieldIndex(fields, "PRIM"), iName0 = FieldIndex(fields, "FUNCNAME0"),
                      iText = FieldIndex(fields, "FUNCTEXT"),
                      iInfo = FieldIndex(fields, "FUNCINFO");
    // Dates are drawn as an offset from the first day, within this span.
    const std::int64_t firstDay = DaysFromCivil(2008, 1, 1);
    const std::int64_t lastDay = DaysFromCivil(2024, 12, 31);
    // Function codes are distinct, so each one gives Mix a different input.
    const std::uint64_t idBase = SplitMix64::Mix(seed_ ^ kIdSalt);

    PacketBuilder b(fields);
    for (std::size_t f : order) {
        // The stream is chosen by `f`, not by position in the order. From here on the sequence of
        // draws is fixed: header, description, length, text, then the smaller fields; a draw put
        // in between changes everything after it for the same seed.
        SplitMix64 stream = FunctionStream(seed_, f);
        const RoutineHeader h = writer.header(stream);
        const std::string info = writer.description(h, stream);
        const std::size_t length = RoutineLengthAt(stream.next32());
        const std::string text = writer.text(h, info, length, stream);
        const std::size_t g = groupOfFunction[f];
        const std::uint64_t code = functionCodes[f];

        b.beginRecord();
        b.setFloat(iNumPP, static_cast<double>(functionNumber[f]));
        b.setFloat(iCode, static_cast<double>(code));
        b.setFloat(iCodeObj, static_cast<double>(groupCodes[g]));
        b.setFloat(iCodeTop, static_cast<double>(topicCodes[topicOfGroup[g]]));
        b.setText(iId, Hex16(SplitMix64::Mix(idBase + code)));
        b.setText(iName, h.declaration);
        // Some functions deliberately differ in which fields they have: date, author, PRIM and
        // description are left unset when their condition fails.
        if (!stream.chance(3)) {
            b.setDate(iDate,
                      static_cast<DateDays>(stream.between(0, lastDay - firstDay) + firstDay));
        }
        b.setText(iVers, stream.chance(10) ? "8.2." + std::to_string(stream.between(13, 19))
                                           : "8.3." + std::to_string(stream.between(6, 25)));
        if (!stream.chance(5))
            b.setText(iAuthor, stream.pick(v.authors));
        // Values 0 to 3 leave PRIM unset, 4 to 7 give a module path with a line number, 8 and 9
        // give a remark.
        const unsigned prim = static_cast<unsigned>(stream.below(10));
        if (prim >= 4 && prim < 8) {
            // Folder and line are drawn in separate statements because C++ does not fix the order
            // in which the operands of + are evaluated.
            const std::string& folder = stream.pick(v.modulePaths);
            const std::uint64_t line = stream.between(10, 5000);
            b.setText(iPrim, folder + "/" + groupInfo[g].object +
                                 "/Ext/Module.bsl:" + std::to_string(line));
        } else if (prim >= 8) {
            b.setText(iPrim, stream.pick(v.remarks));
        }
        b.setText(iName0, sortKeys[f]);
        b.setText(iText, text);
        if (!info.empty())
            b.setText(iInfo, info);
        b.endRecord();
    }
    out.functions = b.finish();
    return out;
}

void CatalogueGenerator::writeFiles(const std::string& folder) const {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The second test covers a path that raised no error yet is not a directory.
    if (ec || !std::filesystem::is_directory(folder)) {
        throw Error("Cannot create folder " + folder);
    }
    // The whole catalogue is built in memory before the first write, so an error in generation
    // leaves existing files untouched. The three writes are separate: if a later one throws, the
    // earlier files are already in place.
    const GeneratedCatalogue c = generate();
    const std::filesystem::path dir(folder);
    WritePacketFile((dir / kTopFile).string(), c.topics, PacketForm::Binary);
    WritePacketFile((dir / kObjFile).string(), c.groups, PacketForm::Binary);
    WritePacketFile((dir / kFuncFile).string(), c.functions, PacketForm::Binary);
}

}  // namespace kodrun
