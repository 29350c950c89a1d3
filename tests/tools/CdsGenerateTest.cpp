// cds generate: the same (N, seed) gives the same bytes; the catalogue has the promised shape
// and its routine texts the promised lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "catalogue/CatalogueSets.h"
#include "catalogue/JsonlPacket.h"
#include "engine/ClientDataSet.h"
#include "tests/support/CdsProcess.h"
#include "tools/CatalogueGenerator.h"
#include "tools/GeneratorVocabulary.h"
#include "tools/RoutineWriter.h"
#include "util/StringUtils.h"

using namespace kodrun;
using namespace kodrun::test;

namespace {

// Runs the cds tool's generate command as a child process into scratch folders, then reads the
// packets back and checks them. One group of tests compares whole files byte for byte, with and
// without a shuffle and after a trip through JSON Lines. The shape test walks from topics to
// groups to functions, keeping the codes met at each level so that the next level's references can
// be looked up. The length test needs no process: it calls CatalogueGenerator and RoutineWriter
// directly. This array names the generated files; the JSON Lines test pairs it by index with its
// set names, so its order matters.
const char* const kFiles[] = {"Top.cds", "Obj.cds", "Func.cds"};

// Reads the number through floatValue and casts it to an integer, which drops any fraction.
std::int64_t Int(const Packet& p, std::size_t r, const char* field) {
    return static_cast<std::int64_t>(
        p.floatValue(r, static_cast<std::size_t>(p.fieldIndex(field))));
}

// Returns the stored bytes with no conversion to UTF-8, so Russian text has to be compared with
// CP1251 literals.
std::string Text(const Packet& p, std::size_t r, const char* field) {
    return std::string(p.textValue(r, static_cast<std::size_t>(p.fieldIndex(field))));
}

// NUMPP values of each parent are exactly 1..k.
void ExpectNumberedWithinParents(
    const std::map<std::int64_t, std::vector<std::int64_t>>& byParent) {
    // The binding copies each pair, so the numbers can be sorted although the map is const.
    for (auto [parent, numbers] : byParent) {
        std::sort(numbers.begin(), numbers.end());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // After the sort one comparison finds a gap, a repeat and a wrong start alike: 1, 2, 2
            // fails at i = 2, where 3 is expected. A failed ASSERT leaves only this helper, and
            // the calling test goes on.
            ASSERT_EQ(numbers[i], static_cast<std::int64_t>(i + 1)) << "parent " << parent;
        }
    }
}

}  // namespace

TEST(CdsGenerate, SameSeedSameBytes) {
    ScratchFolder a, b, c;
    const CdsResult ra = RunCds({"generate", "--functions", "1500", "--seed", "42", a.path()});
    ASSERT_EQ(ra.status, 0) << ra.err;
    // 1500 functions come to 150 groups and 2 topics here; CatalogueShape expects 300 and 3 for
    // 3000.
    EXPECT_EQ(ra.out, "2 topics, 150 groups, 1500 functions\n");
    // The same request with its options swapped and in the --name=value form, so equal bytes also
    // show that neither spelling nor order matters.
    ASSERT_EQ(RunCds({"generate", "--seed=42", "--functions=1500", b.path()}).status, 0);
    ASSERT_EQ(RunCds({"generate", "--functions", "1500", "--seed", "43", c.path()}).status, 0);
    for (const char* f : kFiles) {
        EXPECT_EQ(ReadBytes(a.path() + "/" + f), ReadBytes(b.path() + "/" + f)) << f;
    }
    // Only the functions file is required to change with the seed; nothing is claimed for the two
    // smaller ones.
    EXPECT_NE(ReadBytes(a.path() + "/Func.cds"), ReadBytes(c.path() + "/Func.cds"));
    // The exact list also proves that the run leaves no other file in the folder.
    EXPECT_EQ(a.names(), (std::vector<std::string>{"Func.cds", "Obj.cds", "Top.cds"}));
}

TEST(CdsGenerate, ShuffleGivesTheSameRecordsInAnOrderOfItsSeed) {
    ScratchFolder plain, a, b, other;
    // None of these runs passes --seed, so the comparisons below rely on the default seed being
    // the same in each run.
    ASSERT_EQ(RunCds({"generate", "--functions", "1500", plain.path()}).status, 0);
    ASSERT_EQ(RunCds({"generate", "--functions", "1500", "--shuffle", "9", a.path()}).status, 0);
    ASSERT_EQ(RunCds({"generate", "--functions=1500", "--shuffle=9", b.path()}).status, 0);
    ASSERT_EQ(RunCds({"generate", "--functions", "1500", "--shuffle", "10", other.path()}).status,
              0);
    for (const char* f : kFiles) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ReadBytes(a.file(f)), ReadBytes(b.file(f)));
        const Packet sorted = ReadPacketFile(plain.file(f));
        const Packet shuffled = ReadPacketFile(a.file(f));
        const Packet shuffledOther = ReadPacketFile(other.file(f));
        // Records as JSON Lines, one per record: the same lines, in another order.
        auto lines = [](const Packet& p) {
            // The vector gets its full size first, because each record is appended to a string
            // that must already exist.
            std::vector<std::string> out(p.recordCount());
            for (std::size_t r = 0; r < p.recordCount(); ++r)
                AppendJsonlRecord(p, r, out[r]);
            return out;
        };
        std::vector<std::string> x = lines(sorted), y = lines(shuffled), z = lines(shuffledOther);
        // The order has to be compared before the sorts below erase it. Two topics have just two
        // orders, so in Top.cds seed 9 must swap them and seed 10 must not. That is why x and z
        // are not required to differ, and why another pair of shuffle seeds could fail here.
        EXPECT_NE(x, y);
        EXPECT_NE(y, z);
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        std::sort(z.begin(), z.end());
        // Once sorted, equal vectors mean that no record was lost, repeated or altered by the
        // shuffle.
        EXPECT_EQ(x, y);
        EXPECT_EQ(x, z);
        // And the sets sort them as they open.
        const CdsResult verified = RunCds({"verify", a.file(f)});
        EXPECT_EQ(verified.status, 0) << verified.err;
    }
    // The functions' set shows them in the unshuffled file's order of names.
    ClientDataSet func(FunctionsSetSpec());
    // Loads the shuffled file, so the order seen below comes from the set's own sorting and not
    // from the file.
    func.LoadFromFile(a.file("Func.cds"));
    const Packet sorted = ReadPacketFile(plain.file("Func.cds"));
    // Must stop the test on a mismatch, since the loop below uses the same row number in both.
    ASSERT_EQ(func.recordCount(), sorted.recordCount());
    // Equal names may come in another order; the names themselves do not.
    const int name0 = func.fieldIndex("FUNCNAME0");
    for (std::size_t r = 0; r < func.recordCount(); ++r)
        ASSERT_EQ(func.textValue(r, name0), Text(sorted, r, "FUNCNAME0")) << "row " << r;
}

// The three levels are checked from the top down, since each one needs the codes collected from
// the level above.
TEST(CdsGenerate, CatalogueShape) {
    ScratchFolder dir;
    ASSERT_EQ(RunCds({"generate", "--functions", "3000", "--seed", "5", dir.path()}).status, 0);
    const Packet top = ReadPacketFile(dir.file("Top.cds"));
    const Packet obj = ReadPacketFile(dir.file("Obj.cds"));
    const Packet func = ReadPacketFile(dir.file("Func.cds"));
    ASSERT_EQ(top.recordCount(), 3u);
    ASSERT_EQ(obj.recordCount(), 300u);
    ASSERT_EQ(func.recordCount(), 3000u);
    auto names = [](const Packet& p) {
        std::vector<std::string> n;
        for (const auto& f : p.fields())
            n.push_back(f.name);
        return n;
    };
    // Topics are compared by the number of fields only, while the other two files are compared by
    // field names in order.
    EXPECT_EQ(top.fields().size(), PacketFieldsFor(CatalogueSet::Topics, false).size());
    EXPECT_EQ(names(obj), (std::vector<std::string>{"NUMPP", "CODE", "CODETOP", "NAMEMAX"}));
    std::vector<std::string> funcFields;
    for (const auto& f : PacketFieldsFor(CatalogueSet::Functions, true))
        funcFields.push_back(f.name);
    EXPECT_EQ(names(func), funcFields);

    std::set<std::int64_t> topicCodes;
    // Topics have no parent, so their numbers are gathered under the single key 0 to suit the
    // shared helper.
    std::map<std::int64_t, std::vector<std::int64_t>> topicNumbers{{0, {}}};
    for (std::size_t r = 0; r < top.recordCount(); ++r) {
        // insert reports false for a code already in the set, which is how a duplicate shows up.
        EXPECT_TRUE(topicCodes.insert(Int(top, r, "CODE")).second) << "topic codes unique";
        topicNumbers[0].push_back(Int(top, r, "NUMPP"));
        EXPECT_FALSE(Text(top, r, "NAMEMAX").empty());
    }
    ExpectNumberedWithinParents(topicNumbers);

    // Maps a group's code to its topic; the functions below are checked against it.
    std::map<std::int64_t, std::int64_t> topicOfGroup;
    std::map<std::int64_t, std::vector<std::int64_t>> groupNumbers;
    for (std::size_t r = 0; r < obj.recordCount(); ++r) {
        const std::int64_t code = Int(obj, r, "CODE");
        EXPECT_TRUE(topicOfGroup.emplace(code, Int(obj, r, "CODETOP")).second) << "unique";
        EXPECT_TRUE(topicCodes.count(Int(obj, r, "CODETOP")));
        groupNumbers[Int(obj, r, "CODETOP")].push_back(Int(obj, r, "NUMPP"));
        if (r) {
            // The order runs across the whole file and not topic by topic. With three topics the
            // numbers begin 1, 1, 1, so neighbours may be equal.
            EXPECT_LE(Int(obj, r - 1, "NUMPP"), Int(obj, r, "NUMPP")) << "in NUMPP order";
        }
    }
    ExpectNumberedWithinParents(groupNumbers);
    // Each key was found among the topic codes above, so equal sizes leave no topic without a
    // group.
    EXPECT_EQ(groupNumbers.size(), topicCodes.size()) << "every topic has groups";

    std::set<std::int64_t> functionCodes;
    std::set<std::string> ids;
    std::map<std::int64_t, std::vector<std::int64_t>> functionNumbers;
    std::vector<std::size_t> lengths;
    int english = 0, russian = 0, noInfo = 0, noDate = 0;
    // The trailing space belongs to the prefix, because the kind cut from the name below keeps its
    // space too.
    const char kFunction[] = "\xD4\xF3\xED\xEA\xF6\xE8\xFF ";           // "Функция "
    const char kProcedure[] = "\xCF\xF0\xEE\xF6\xE5\xE4\xF3\xF0\xE0 ";  // "Процедура "
    for (std::size_t r = 0; r < func.recordCount(); ++r) {
        EXPECT_TRUE(functionCodes.insert(Int(func, r, "CODE")).second) << "unique";
        const std::int64_t group = Int(func, r, "CODEOBJ");
        // Has to stop the test for an unknown group: the operator[] on the next line would
        // otherwise insert it with topic 0.
        ASSERT_TRUE(topicOfGroup.count(group));
        // A function stores its topic as well as its group, and the two must agree.
        EXPECT_EQ(Int(func, r, "CODETOP"), topicOfGroup[group]);
        functionNumbers[group].push_back(Int(func, r, "NUMPP"));

        const std::string id = Text(func, r, "IDTHIS");
        EXPECT_EQ(id.size(), 16u);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        EXPECT_TRUE(ids.insert(id).second) << "IDTHIS unique";

        const std::string name = Text(func, r, "FUNCNAME");
        ASSERT_LE(name.size(), 96u);
        const std::size_t space = name.find(' '), paren = name.find('(');
        ASSERT_TRUE(space != std::string::npos && paren != std::string::npos) << name;
        const std::string kind = name.substr(0, space + 1);
        // For "Function F1()" the space is at 8 and the parenthesis at 11, so the kind is
        // "Function " and the bare name is the 2 characters from 9, "F1".
        const std::string bare = name.substr(space + 1, paren - space - 1);
        EXPECT_EQ(Text(func, r, "FUNCNAME0"), Uppered(bare));
        if (r) {
            // std::string compares bytes as unsigned, so Latin names come before Cyrillic ones in
            // CP1251. Equal names are allowed.
            EXPECT_LE(Text(func, r - 1, "FUNCNAME0"), Text(func, r, "FUNCNAME0")) << "sorted";
        }

        const std::string text = Text(func, r, "FUNCTEXT");
        EXPECT_NE(text.find(name + "\r\n"), std::string::npos) << "the declaration opens the body";
        if (kind == "Function " || kind == "Procedure ") {
            ++english;
            // The closing keyword must be of the same kind as the declaration.
            EXPECT_NE(text.rfind(kind == "Function " ? "EndFunction" : "EndProcedure"),
                      std::string::npos);
        } else {
            ASSERT_TRUE(kind == kFunction || kind == kProcedure) << name;
            ++russian;
        }
        // Lengths are in bytes, which in CP1251 is also the number of characters.
        lengths.push_back(text.size());
        noInfo += Text(func, r, "FUNCINFO").empty();
        noDate += func.isNull(r, static_cast<std::size_t>(func.fieldIndex("FUNCDATE")));
        const std::string vers = Text(func, r, "FUNCVERS");
        // rfind with position 0 tests only the start of the string, so it acts as a prefix check.
        EXPECT_TRUE(vers.rfind("8.3.", 0) == 0 || vers.rfind("8.2.", 0) == 0) << vers;
    }
    ExpectNumberedWithinParents(functionNumbers);
    EXPECT_GT(english, 200);
    // Each function is counted in one of the two languages, so more than 2000 Russian ones out of
    // 3000 also keeps the English ones below 1000.
    EXPECT_GT(russian, 2000);
    EXPECT_GT(noInfo, 100);
    EXPECT_LT(noInfo, 1000);
    EXPECT_GT(noDate, 10);
    std::sort(lengths.begin(), lengths.end());
    // The limits are wide because this is a random sample. They surround the 500 and 7000 that
    // TheLengthDistribution expects at the same two quantiles; index 2970 is 0.99 of 3000.
    EXPECT_GT(lengths[1500], 350u);  // the median
    EXPECT_LT(lengths[1500], 750u);
    EXPECT_GT(lengths[2970], 3500u);  // the 99th percentile
    EXPECT_LT(lengths[2970], 14000u);
}

TEST(CdsGenerate, TheLengthDistribution) {
    auto at = [](double q) {
        // Turns a fraction into a 32-bit draw: 0.5 becomes 2147483648. The fraction must stay
        // below 1, as 1.0 would not fit in 32 bits, so the largest draw is passed directly further
        // down.
        return CatalogueGenerator::RoutineLengthAt(static_cast<std::uint32_t>(q * 4294967296.0));
    };
    EXPECT_EQ(at(0.5), 500u);
    EXPECT_EQ(at(0.99), 7000u);
    EXPECT_LT(at(0.01), 100u);
    EXPECT_GT(at(0.99995), 100000u);
    EXPECT_LE(CatalogueGenerator::RoutineLengthAt(0xFFFFFFFFu), 150000u);

    // The writer meets the requested length, short and very long.
    const RoutineWriter writer(GeneratorVocabulary::Get());
    for (std::size_t target : {120u, 500u, 7000u, 140000u}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            SplitMix64 rng(seed);
            const RoutineHeader h = writer.header(rng);
            // The header, the description and the body take the same generator in turn, so a seed
            // stands for one whole routine.
            const std::string text = writer.text(h, writer.description(h, rng), target, rng);
            // Adding 40 on the left avoids an unsigned subtraction. With the limit below, a target
            // of 120 accepts 80 to 400 bytes and one of 140000 accepts 139960 to 175250.
            EXPECT_GE(text.size() + 40, target) << target;
            EXPECT_LE(text.size(), target + target / 4 + 250) << target;
        }
    }
}

TEST(CdsGenerate, GeneratedFilesSurviveJsonLines) {
    // A generated catalogue printed as JSON Lines and built again gives the same files.
    ScratchFolder dir;
    ASSERT_EQ(RunCds({"generate", "--functions", "400", dir.path()}).status, 0);
    const char* const sets[] = {"topics", "groups", "functions"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kFiles[i]);
        const CdsResult lines = RunCds({"to-jsonl", dir.file(kFiles[i])});
        ASSERT_EQ(lines.status, 0) << lines.err;
        // x.jsonl and x.cds are reused for each set, so a step that fails must end the test before
        // an older copy is compared.
        WriteBytes(dir.file("x.jsonl"), lines.out);
        ASSERT_EQ(
            RunCds({"from-jsonl", "--set", sets[i], dir.file("x.jsonl"), dir.file("x.cds")}).status,
            0);
        // Equal bytes need both directions to be exact: the lines must carry everything in the
        // packet, and the build must lay it out as the generator does.
        EXPECT_EQ(ReadBytes(dir.file("x.cds")), ReadBytes(dir.file(kFiles[i])));
        const CdsResult verified = RunCds({"verify", dir.file(kFiles[i])});
        EXPECT_EQ(verified.status, 0) << verified.err;
    }
}
