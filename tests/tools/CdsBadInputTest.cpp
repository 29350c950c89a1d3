// Bad input gives a clear message on stderr, a non-zero exit status, and never a partly
// written (or replaced) output file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/Packet.h"
#include "tests/support/CdsProcess.h"

using namespace kodrun;
using namespace kodrun::test;

namespace {

// One input that from-jsonl must refuse: the set it is read as, the whole content of the file and
// the expected start of the complaint.
struct JsonlCase {
    const char* name;
    const char* set;
    std::string lines;
    std::string message;  // what follows "cds from-jsonl: IN: "
};

// Counts copies of the string, not bytes: 65 copies of a two-byte UTF-8 letter are 130 bytes but
// 65 characters.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The length cases go one past the limit, 65 for 64 and 21 for 20, and the first uses two-byte
// letters to show that characters are counted. Some faults stand on a later line to check the
// reported line number. Several messages stop early, as only the start is compared.
std::vector<JsonlCase> JsonlCases() {
    // 2023-02-29 has a valid form but 2023 is no leap year, so this case checks the calendar and
    // not just the pattern. The number 1e999 already fails in the JSON parser, which is why its
    // message names no field.
    return {
        {"bad JSON", "topics", "{\"NUMPP\":1}\n{\"NUMPP\":", "line 2: not valid JSON at column"},
        {"not an object", "topics", "[1, 2]\n", "line 1: expected a JSON object, got an array"},
        {"too long", "topics", "{}\n{\"NAMEMAX\":\"" + Repeat("\xD1\x8F", 65) + "\"}\n",
         "line 2, field NAMEMAX: 65 characters, longer than the field's 64"},
        {"IDTHIS too long", "functions", "{\"IDTHIS\":\"" + Repeat("0", 21) + "\"}\n",
         "line 1, field IDTHIS: 21 characters, longer than the field's 20"},
        {"not in CP1251", "topics", "{\"NAMEMAX\":\"a\xE4\xB8\xAD\"}\n",
         "line 1, field NAMEMAX: character U+4E2D has no CP1251 form"},
        {"emoji in a memo", "functions", "{\"FUNCTEXT\":\"\xF0\x9F\x98\x80\"}\n",
         "line 1, field FUNCTEXT: character U+1F600 has no CP1251 form"},
        {"unknown key", "groups", "{\"CODE\":1,\"COLOR\":2}\n",
         "line 1: unknown key \"COLOR\": ClientDataSetObj has no such field"},
        {"key twice", "topics", "{\"CODE\":1,\"NAMEMAX\":\"a\",\"CODE\":2}\n",
         "line 1: key \"CODE\" given twice"},
        {"key twice in two spellings", "topics", "{\"CODE\":1,\"code\":2}\n",
         "line 1: key \"code\" given twice"},
        {"string for a float", "topics", "{\"CODE\":\"12\"}\n",
         "line 1, field CODE: expected a number or null, got a string"},
        {"number for a string", "groups", "{\"NAMEMAX\":5}\n",
         "line 1, field NAMEMAX: expected a string or null, got a number"},
        {"bool for a float", "topics", "{\"NUMPP\":true}\n",
         "line 1, field NUMPP: expected a number or null, got a boolean"},
        {"no such day", "functions", "{\"FUNCDATE\":\"2023-02-29\"}\n",
         "line 1, field FUNCDATE: \"2023-02-29\" is not a calendar date of the form YYYY-MM-DD"},
        {"other date form", "functions", "{}\n{}\n{\"FUNCDATE\":\"29.02.2024\"}\n",
         "line 3, field FUNCDATE: \"29.02.2024\" is not a calendar date"},
        {"number for a date", "functions", "{\"FUNCDATE\":20240229}\n",
         "line 1, field FUNCDATE: expected a date \"YYYY-MM-DD\" or null, got a number"},
        {"float out of range", "topics", "{\"CODE\":1e999}\n",
         "line 1: not valid JSON: number overflow parsing '1e999'"},
    };
}

}  // namespace

// Runs every case four times: with and without an existing output file, and for a binary and an
// XML output name.
TEST(CdsBadInput, FromJsonlRefusesAndLeavesOutAlone) {
    for (const JsonlCase& c : JsonlCases()) {
        for (bool outExists : {false, true}) {
            for (const char* outName : {"out.cds", "out.xml"}) {
                SCOPED_TRACE(std::string(c.name) + (outExists ? ", OUT exists " : ", no OUT ") +
                             outName);
                // A new folder for each run, so the list of names below holds nothing from another
                // case.
                ScratchFolder dir;
                const std::string in = dir.file("in.jsonl"), out = dir.file(outName);
                WriteBytes(in, c.lines);
                if (outExists)
                    WriteBytes(out, "old contents");
                // Taken after the input and any old output are written, so every later difference
                // is the program's doing.
                const auto before = dir.names();

                const CdsResult r = RunCds({"from-jsonl", "--set", c.set, in, out});
                EXPECT_EQ(r.status, 1);
                // rfind with position 0 matches only at the start, so text after the expected
                // message is allowed; a mismatch prints the whole of stderr.
                EXPECT_EQ(r.err.rfind("cds from-jsonl: " + in + ": " + c.message, 0), 0u) << r.err;
                EXPECT_EQ(r.out, "");
                // Comparing the whole listing also catches a leftover temporary file, whatever its
                // name.
                EXPECT_EQ(dir.names(), before) << "no OUT and no temporary file left";
                if (outExists) {
                    // The listing alone would not show a replaced file, so the contents are
                    // compared as well.
                    EXPECT_EQ(ReadBytes(out), "old contents");
                }
            }
        }
    }
}

TEST(CdsBadInput, FilesAndArguments) {
    ScratchFolder dir;
    WriteBytes(dir.file("good.jsonl"), "{\"NUMPP\":1,\"CODE\":1,\"NAMEMAX\":\"t\"}\n");
    // An ASSERT, because the damaged copies below are made from this file and would mean nothing
    // without it.
    ASSERT_EQ(
        RunCds({"from-jsonl", "--set", "topics", dir.file("good.jsonl"), dir.file("good.cds")})
            .status,
        0);
    const std::string good = ReadBytes(dir.file("good.cds"));
    // A damaged copy (one byte flipped in the middle) and a cut one.
    std::string flipped = good;
    // Changes a single bit and keeps the length, so this copy differs from the cut one in the kind
    // of damage.
    flipped[flipped.size() / 2] ^= 0x20;
    WriteBytes(dir.file("flipped.cds"), flipped);
    // Loses the last three bytes, so the packet starts well and ends too early.
    WriteBytes(dir.file("cut.cds"), good.substr(0, good.size() - 3));
    WriteBytes(dir.file("empty.cds"), "");
    WriteBytes(dir.file("plain.txt"), "not a packet\n");
    // Gets the expected text from the engine itself, so the cases check that the program passes
    // the engine's message on, without fixing its wording here. If the bytes did decode, the
    // substitute text would not match the program's output and the case would fail.
    auto engineError = [](const std::string& bytes) {
        try {
            Packet::decode(bytes);
        } catch (const PacketError& e) {
            return std::string(e.what());
        }
        return std::string("(decoded without an error)");
    };

    struct Case {
        const char* name;
        std::vector<std::string> args;
        // In the table below 2 stands for a mistake on the command line, and 1 for a correct
        // command that failed on its files.
        int status;
        std::string err;  // the start of stderr
    };
    const std::string missing = dir.file("missing.cds");
    // good.jsonl is a regular file, so nothing can be created beneath it; this fails whatever the
    // user's permissions are.
    const std::string notAFolder = dir.file("good.jsonl") + "/out.cds";
    // Each expected text starts with the command that complains, or with plain "cds" or the usage
    // line when no valid command was given. The empty file has a message of its own, while the
    // other damaged inputs carry the engine's text.
    const Case cases[] = {
        {"from-jsonl: missing input",
         {"from-jsonl", "--set", "topics", dir.file("none.jsonl"), dir.file("o.cds")},
         1,
         "cds from-jsonl: Cannot open file " + dir.file("none.jsonl")},
        {"from-jsonl: OUT's folder is a file",
         {"from-jsonl", "--set", "topics", dir.file("good.jsonl"), notAFolder},
         1,
         "cds from-jsonl: Cannot create file " + notAFolder},
        {"from-jsonl: unknown set",
         {"from-jsonl", "--set", "things", dir.file("good.jsonl"), dir.file("o.cds")},
         2,
         "cds from-jsonl: unknown set \"things\""},
        {"from-jsonl: no set",
         {"from-jsonl", dir.file("good.jsonl"), dir.file("o.cds")},
         2,
         "cds from-jsonl: --set is required"},
        {"from-jsonl: one argument",
         {"from-jsonl", "--set", "topics", dir.file("good.jsonl")},
         2,
         "cds from-jsonl: missing arguments"},
        {"to-jsonl: missing file",
         {"to-jsonl", missing},
         1,
         "cds to-jsonl: Cannot open file " + missing},
        {"to-jsonl: flipped byte",
         {"to-jsonl", dir.file("flipped.cds")},
         1,
         "cds to-jsonl: " + dir.file("flipped.cds") + ": " + engineError(flipped)},
        {"to-jsonl: cut short",
         {"to-jsonl", dir.file("cut.cds")},
         1,
         "cds to-jsonl: " + dir.file("cut.cds") + ": " +
             engineError(good.substr(0, good.size() - 3))},
        {"to-jsonl: not a packet",
         {"to-jsonl", dir.file("plain.txt")},
         1,
         "cds to-jsonl: " + dir.file("plain.txt") + ": " + engineError("not a packet\n")},
        {"to-jsonl: 0-byte file",
         {"to-jsonl", dir.file("empty.cds")},
         1,
         "cds to-jsonl: " + dir.file("empty.cds") + ": holds no packet (0-byte file)"},
        {"info: flipped byte",
         {"info", dir.file("flipped.cds")},
         1,
         "cds info: " + dir.file("flipped.cds") + ": " + engineError(flipped)},
        {"info: missing file", {"info", missing}, 1, "cds info: Cannot open file " + missing},
        {"generate: not a number",
         {"generate", "--functions", "many", dir.file("g")},
         2,
         "cds generate: --functions must be a whole number"},
        {"generate: folder under a file",
         {"generate", "--functions", "10", notAFolder},
         1,
         "cds generate: Cannot create folder " + notAFolder},
        {"unknown option",
         {"info", "--fast", dir.file("good.cds")},
         2,
         "cds info: unknown option --fast"},
        {"unknown command", {"frobnicate"}, 2, "cds: unknown command \"frobnicate\""},
        {"no command", {}, 2, "usage: cds COMMAND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CdsResult r = RunCds(c.args);
        EXPECT_EQ(r.status, c.status);
        // Only the start is compared, which leaves room for a reason or a usage text after it.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // Commands that print their result on stdout must print nothing at all when they fail.
        EXPECT_EQ(r.out, "");
    }
    // These are the outputs named by the refused from-jsonl and generate cases. They are checked
    // once at the end, since all cases share the folder.
    EXPECT_FALSE(Exists(dir.file("o.cds")));
    EXPECT_FALSE(Exists(dir.file("g")));
}

TEST(CdsBadInput, NulIntoTheXmlForm) {
    // The XML form cannot carry byte 0x00; the binary form can.
    ScratchFolder dir;
    // The file holds the six characters of a JSON escape, not a zero byte; the zero appears only
    // when the string is parsed.
    WriteBytes(dir.file("in.jsonl"), "{\"FUNCTEXT\":\"a\\u0000b\"}\n");
    const CdsResult r =
        RunCds({"from-jsonl", "--set", "functions", dir.file("in.jsonl"), dir.file("f.xml")});
    EXPECT_EQ(r.status, 1);
    // The message has to name the field, wherever in the text it does so.
    EXPECT_NE(r.err.find("FUNCTEXT"), std::string::npos) << r.err;
    // Neither f.xml nor a temporary file may remain beside the input.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.jsonl"});
    // The same input into the binary form succeeds, which shows that the refusal above comes from
    // the output form and not from the record.
    EXPECT_EQ(RunCds({"from-jsonl", "--set", "functions", dir.file("in.jsonl"), dir.file("f.cds")})
                  .status,
              0);
}

TEST(CdsBadInput, OutputThatCannotBeWritten) {
    ScratchFolder dir;
    WriteBytes(dir.file("in.jsonl"), "{\"NUMPP\":1}\n");
    // A valid packet is needed first, so that the failure below can come only from writing.
    ASSERT_EQ(
        RunCds({"from-jsonl", "--set", "topics", dir.file("in.jsonl"), dir.file("t.cds")}).status,
        0);
    // On Linux every write to /dev/full fails as if the disk were full, so the error can be
    // produced without filling one.
    const CdsResult r = RunCds({"to-jsonl", dir.file("t.cds")}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    // Compared in full, unlike the prefix checks above, as the message has no variable part.
    EXPECT_EQ(r.err, "cds to-jsonl: cannot write the output\n");
}

TEST(CdsBadInput, FileCutShortWhileBeingRead) {
    // The commands read their file through a mapping. to-jsonl writes its records in pieces of
    // 1 MiB while it reads them: held at its first piece by the full pipe, it finds the file
    // cut to nothing by another program when it goes on, and says so.
    ScratchFolder dir;
    // Enough records to make the output larger than what the program can hand over before it is
    // held up.
    ASSERT_EQ(RunCds({"generate", "--functions", "3000", dir.path()}).status, 0);
    const std::string path = dir.file("Func.cds");
    // An undisturbed run gives the reference for the comparison at the end.
    const CdsResult whole = RunCds({"to-jsonl", path});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // If the output were smaller, the program could have read the whole file before it is cut, and
    // the test would prove nothing.
    ASSERT_GT(whole.out.size(), std::size_t{3} << 20) << "more than a piece and a pipe's worth";

    bool cut = false;
    // Touching a mapped page beyond the new end of a file raises SIGBUS, which by default ends the
    // process. The checks below expect an ordinary exit with status 1 and a message instead.
    const CdsResult r =
        RunCdsPiped({"to-jsonl", path}, [&] { cut = truncate(path.c_str(), 0) == 0; });
    // Makes sure that the file was really cut; otherwise the results below would describe a normal
    // run.
    ASSERT_TRUE(cut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cds to-jsonl: " + path + " changed while being read\n");
    EXPECT_LT(r.out.size(), whole.out.size());
    // The shorter output must be an exact beginning of the full one, so no changed or zeroed data
    // was written after the cut.
    EXPECT_EQ(whole.out.compare(0, r.out.size(), r.out), 0) << "what came out is as it was";
}
