// cds verify opens a file as the record set would, prints the record count, never writes
// the file, and reports a damaged file with the engine's own error and status 1.
#include <gtest/gtest.h>

#include "catalogue/CatalogueSets.h"
#include "tests/support/CdsProcess.h"
#include "util/Cp1251.h"

using namespace kodrun;
using namespace kodrun::test;

namespace {

// The error the record set itself raises when it loads the file.
std::string LoadError(const DataSetSpec& spec, const std::string& path) {
    ClientDataSet set(spec);
    try {
        set.LoadFromFile(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "(loaded without an error)";
}

void Build(const ScratchFolder& dir, const char* set, const std::string& lines,
           const std::string& name) {
    WriteBytes(dir.file("in.jsonl"), lines);
    const CdsResult r = RunCds({"from-jsonl", "--set", set, dir.file("in.jsonl"), dir.file(name)});
    ASSERT_EQ(r.status, 0) << r.err;
}

const char kFunctions[] =
    "{\"NUMPP\":1,\"CODE\":3,\"FUNCNAME0\":\"B\",\"FUNCTEXT\":\"text\"}\n"
    "{\"NUMPP\":2,\"CODE\":4,\"FUNCNAME0\":\"A\",\"FUNCINFO\":\"info\"}\n"
    "{\"NUMPP\":3,\"CODE\":5,\"FUNCNAME0\":\"C\"}\n";

}  // namespace

TEST(CdsVerify, CountsRecordsAndLeavesTheFileAsItWas) {
    ScratchFolder dir;
    Build(dir, "functions", kFunctions, "Func.cds");
    Build(dir, "groups", "{\"CODE\":1}\n{\"CODE\":2}\n", "data.xml");
    const std::string before = ReadBytes(dir.file("Func.cds"));
    const auto names = dir.names();

    const CdsResult r = RunCds({"verify", dir.file("Func.cds")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 records\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(dir.file("Func.cds")), before) << "verify never writes";
    EXPECT_EQ(dir.names(), names);

    // No telling name: the set is taken from the packet's fields (here the groups).
    const CdsResult x = RunCds({"verify", dir.file("data.xml")});
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(x.out, "2 records\n");
}

TEST(CdsVerify, ReportsTheEnginesErrorWithStatus1) {
    ScratchFolder dir;
    Build(dir, "functions", kFunctions, "good.cds");
    const std::string good = ReadBytes(dir.file("good.cds"));
    std::string flipped = good;
    flipped[flipped.size() / 3] ^= 0x01;
    WriteBytes(dir.file("Func-flipped.cds"), flipped);
    WriteBytes(dir.file("Func-cut.cds"), good.substr(0, good.size() / 2));
    WriteBytes(dir.file("Func-empty.cds"), "");
    WriteBytes(dir.file("Func-garbage.cds"), "garbage");
    WriteBytes(dir.file("Func.xml"), "<DATAPACKET><broken");
    // A functions packet bound to the topics set: the set's own field is missing.
    WriteBytes(dir.file("Top.cds"), good);

    struct Case {
        std::string file;
        DataSetSpec spec;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {dir.file("Func-flipped.cds"), FunctionsSetSpec(), {}},
        {dir.file("Func-cut.cds"), FunctionsSetSpec(), {}},
        {dir.file("Func-empty.cds"), FunctionsSetSpec(), {}},
        {dir.file("Func-garbage.cds"), FunctionsSetSpec(), {}},
        {dir.file("Func.xml"), FunctionsSetSpec(), {}},
        {dir.file("Func-missing.cds"), FunctionsSetSpec(), {}},
        {dir.file("Top.cds"), TopicsSetSpec(), {}},
        {dir.file("good.cds"), GroupsSetSpec(), {"--set", "groups"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = Exists(c.file) ? ReadBytes(c.file) : "";
        const std::string expected = LoadError(c.spec, c.file);
        ASSERT_NE(expected, "(loaded without an error)");
        ASSERT_EQ(expected.rfind(c.spec.componentName + ": ", 0) == 0 ||
                      expected.rfind("Cannot open file", 0) == 0,
                  true)
            << expected;
        std::vector<std::string> args{"verify"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(c.file);
        const CdsResult r = RunCds(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "cds verify: " + Utf8FromCp1251(expected) + "\n");
        EXPECT_EQ(r.out, "");
        if (Exists(c.file)) {
            EXPECT_EQ(ReadBytes(c.file), before) << "the file is left as it was";
        }
    }
    EXPECT_FALSE(Exists(dir.file("Func-missing.cds")));

    // A file whose set neither --set nor its name tells is reported as a file.
    WriteBytes(dir.file("data.cds"), flipped);
    const CdsResult r = RunCds({"verify", dir.file("data.cds")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cds verify: " + dir.file("data.cds") + ": Packet checksum mismatch\n");
}
