// Where a record set's data comes from and goes to: the bound file, the in-memory copy, the
// provider on the server, and the error texts on the way.
#include <gtest/gtest.h>

#include "engine/ClientDataSet.h"
#include "os/FaultInjectionEnv.h"
#include "tests/support/EngineFixtures.h"
#include "tests/support/InProcessAppServer.h"
#include "util/AtomicFile.h"

namespace kodrun {
namespace {

using test::TempDir;

const char kTop[] = "DataSetProviderTop";

class DataSetSources : public ::testing::Test {
  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    // Installed ahead of the folder, the server and the set, and so removed after them: file work
    // done while they are destroyed still goes through the fault layer.
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    DataSetSources() {
        // Sent in reverse, so that finding "server one" first shows that the set has sorted the
        // records.
        server.addProvider(kTop,
                           test::TopicsPacket({{2, 20, "server two"}, {1, 10, "server one"}}));
        set.setRemoteServer(&server);
    }
    // Lifts the write limit before the members are destroyed, even when a test ended early, so a
    // set that closes in its destructor isn't hit by a leftover fault.
    void TearDown() override { faults_.failWritesAfterBytes(-1); }

    // Walks the set from the first record. At the last one next() leaves the number unchanged,
    // which ends the loop; an empty set reports -1 and the loop doesn't start. The walk moves the
    // current record, so a test that counts scrolls has to check them before calling this.
    std::string names() {
        std::string out;
        for (set.first(); set.recNo() >= 0;) {
            out += set.fieldByName("NAMEMAX").AsString() + ";";
            const int before = set.recNo();
            set.next();
            if (set.recNo() == before)
                break;
        }
        return out;
    }
    void writeTopics(const std::string& path, const std::vector<test::TopicRow>& rows) {
        WritePacketFile(path, test::TopicsPacket(rows), PacketFormForFileName(path));
    }

    // The folder and the server are declared before the set and so outlive it, which matters when
    // the set is still open at the end of a test and closes on destruction.
    TempDir dir;
    InProcessAppServer server;
    ClientDataSet set{TopicsSetSpec()};
};

TEST_F(DataSetSources, BoundFileIsReadAndTheServerNotContacted) {
    // Connected beforehand, so the empty request list shows that the file was preferred and not
    // that the server was out of reach.
    server.connect();
    writeTopics(dir.file("Top.cds"), {{1, 1, "file one"}});
    set.setFileName(dir.file("Top.cds"));
    set.open();
    EXPECT_EQ(names(), "file one;");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(set.hasProviderLink());
}

TEST_F(DataSetSources, MissingFileAsksTheProviderConnectingFirst) {
    set.setFileName(dir.file("Top.cds"));
    set.open();
    EXPECT_EQ(server.connectCalls(), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    const RecordsRequest& r = server.requests()[0];
    EXPECT_EQ(r.provider, kTop);
    // The opening request carries the count -1 and asks for the field definitions. The close sends
    // a second request with the count 0 and the reset flag, and after it the server has nothing
    // attached.
    EXPECT_EQ(r.count, -1);
    EXPECT_TRUE(r.fieldDefinitions);
    EXPECT_FALSE(r.reset);
    EXPECT_TRUE(set.hasProviderLink());
    EXPECT_EQ(server.attached().size(), 1u);
    EXPECT_EQ(names(), "server one;server two;");

    set.close();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].count, 0);
    EXPECT_TRUE(server.requests()[1].reset);
    EXPECT_FALSE(set.hasProviderLink());
    EXPECT_TRUE(server.attached().empty());
    // The file holds what was on screen, in the set's order.
    const Packet written = ReadPacketFile(dir.file("Top.cds"));
    ASSERT_EQ(written.recordCount(), 2u);
    // The server sent "server two" first, so the file was written in sorted order.
    EXPECT_EQ(written.textValue(0, 2), "server one");
}

TEST_F(DataSetSources, FailedConnectLeavesAnEmptyFileThatCountsAsMissing) {
    const std::string error = "Windows socket error: Connection refused (111), on API 'connect'";
    server.failConnectWith(error);
    set.setFileName(dir.file("Top.cds"));
    try {
        set.open();
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), error);
    }
    EXPECT_FALSE(set.active());
    // The failed open leaves a file of length zero behind. If that counted as data, the next open
    // would fail on it instead of asking the server again.
    ASSERT_TRUE(test::Exists(dir.file("Top.cds")));
    EXPECT_EQ(test::ReadBytes(dir.file("Top.cds")), "");

    server.failConnectWith("");
    set.open();
    EXPECT_EQ(names(), "server one;server two;");
    // The failed attempt counts as well, so 2 means that the second open really connected.
    EXPECT_EQ(server.connectCalls(), 2);
}

TEST_F(DataSetSources, FailedOpenLeavesAnExistingFileAsItWas) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    std::string damaged = EncodePacket(test::TopicsPacket({{1, 1, "x"}}), PacketForm::Binary);
    // Flips one bit near the end. The length stays right, so the checksum is what fails; the
    // 50-byte piece cut from the same data is reported as truncated instead.
    damaged[damaged.size() - 12] ^= 0x40;
    // A well-formed packet with a valid checksum, so it gets past the decoder and fails on the
    // kind of its first field.
    PacketBuilder wrongKind({{"NUMPP", FieldKind::String, 4},
                             {"CODE", FieldKind::Float, 0},
                             {"NAMEMAX", FieldKind::String, 64}});
    const Case cases[] = {
        {"damaged", damaged, "ClientDataSetTop: Packet checksum mismatch"},
        {"truncated", damaged.substr(0, 50), "ClientDataSetTop: Packet is truncated"},
        {"foreign", "PK\x03\x04 not a packet", "ClientDataSetTop: Not a data packet"},
        {"wrong kind", EncodePacket(wrongKind.finish(), PacketForm::Binary),
         "ClientDataSetTop: Type mismatch for field 'NUMPP', expecting: Float actual: String"},
    };
    const std::string path = dir.file("Top.cds");
    set.setFileName(path);
    for (const Case& c : cases) {
        test::WriteBytes(path, c.bytes);
        try {
            set.open();
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        EXPECT_FALSE(set.active()) << c.what;
        EXPECT_EQ(test::ReadBytes(path), c.bytes) << c.what;
    }
    // A file with content that can't be used is an error and doesn't make the set turn to the
    // server. The bytes also stay as they were, so a failed open costs no data.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DataSetSources, FieldErrorsNameTheLabelOrTheField) {
    struct Case {
        std::vector<FieldDef> fields;
        std::string message;  // empty: opens
    };
    // A missing NUMPP is reported under a label, while a missing CODE is reported under its own
    // name. Mismatched kinds name the field in both cases.
    const Case cases[] = {
        {{{"CODE", FieldKind::Float, 0}, {"NAMEMAX", FieldKind::String, 64}},
         "ClientDataSetTop: Field 'N\xEF/\xEF' not found"},
        {{{"NUMPP", FieldKind::Float, 0}, {"NAMEMAX", FieldKind::String, 64}},
         "ClientDataSetTop: Field 'CODE' not found"},
        {{{"NUMPP", FieldKind::Float, 0},
          {"CODE", FieldKind::Date, 0},
          {"NAMEMAX", FieldKind::String, 64}},
         "ClientDataSetTop: Type mismatch for field 'CODE', expecting: Float actual: Date"},
        {{{"NUMPP", FieldKind::Float, 0},
          {"CODE", FieldKind::Float, 0},
          {"NAMEMAX", FieldKind::Memo, 0}},
         "ClientDataSetTop: Type mismatch for field 'NAMEMAX', expecting: String actual: Memo"},
        // Names without regard to letter case, sizes not compared, extra fields carried.
        {{{"numpp", FieldKind::Float, 0},
          {"Code", FieldKind::Float, 0},
          {"EXTRA", FieldKind::Memo, 0},
          {"NameMax", FieldKind::String, 5}},
         ""},
    };
    for (const Case& c : cases) {
        PacketBuilder b(c.fields);
        // The set has no bound file, so each open asks the server and gets the packet registered
        // here.
        server.addProvider(kTop, b.finish());
        try {
            set.open();
            // Reached when the open succeeds, so it fails for a case that expected an error.
            EXPECT_EQ(c.message, "");
            set.close();
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_FALSE(set.active());
        }
    }
}

TEST_F(DataSetSources, NoProviderAndNoPacket) {
    // This set has no server, no bound file and no earlier copy, which leaves it nothing to open
    // from.
    ClientDataSet lone(TopicsSetSpec());
    try {
        lone.open();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "ClientDataSetTop: Missing data provider or data packet");
    }
    EXPECT_FALSE(lone.active());
}

TEST_F(DataSetSources, ServerErrorsComeAsTheyAre) {
    server.failRequestsWith("Access violation at address 0");
    try {
        set.open();
        ADD_FAILURE();
    } catch (const Error& e) {
        // The server's own text comes without the component name, unlike the decoding error
        // further down. The request failed, so no link was made and there is none to reset.
        EXPECT_STREQ(e.what(), "Access violation at address 0");
    }
    EXPECT_FALSE(set.hasProviderLink());
    server.failRequestsWith("");
    server.addProviderBytes(kTop, "garbage");
    try {
        set.open();
        ADD_FAILURE();
    } catch (const PacketError& e) {
        EXPECT_STREQ(e.what(), "ClientDataSetTop: Not a data packet");
    }
    // The link made by the request is dropped again with a reset.
    EXPECT_FALSE(set.hasProviderLink());
    EXPECT_EQ(server.resetRequestCount(kTop), 1);
    EXPECT_TRUE(server.attached().empty());
}

TEST_F(DataSetSources, ReopenAfterTheFileWasDeletedUsesTheInMemoryCopy) {
    set.setFileName(dir.file("Top.cds"));
    set.open();
    set.close();
    std::filesystem::remove(dir.file("Top.cds"));
    // Forgets the first open and its reset, so the empty lists checked below speak for the
    // reopenings alone.
    server.clearRequests();
    set.open();
    EXPECT_EQ(names(), "server one;server two;");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(set.hasProviderLink());
    // An empty file counts as none: the copy again.
    set.close();
    test::WriteBytes(dir.file("Top.cds"), "");
    set.open();
    EXPECT_EQ(names(), "server one;server two;");
    EXPECT_TRUE(server.requests().empty());
    // A file with content replaces the copy.
    set.close();
    writeTopics(dir.file("Top.cds"), {{1, 1, "file"}});
    set.open();
    EXPECT_EQ(names(), "file;");
    set.close();
    std::filesystem::remove(dir.file("Top.cds"));
    // The copy follows the last close: it now holds the record read from the file and no longer
    // those of the server.
    set.open();
    EXPECT_EQ(names(), "file;");
}

TEST_F(DataSetSources, UnboundCloseKeepsNoCopy) {
    set.open();
    set.close();
    EXPECT_TRUE(dir.names().empty());
    set.open();
    // The second open had to ask again. There is one reset so far because the set is still open.
    EXPECT_EQ(server.recordsRequestCount(kTop), 2);
    EXPECT_EQ(server.resetRequestCount(kTop), 1);
    // A bound set's copy is dropped by an unbound close too.
    set.close();
    set.setFileName(dir.file("Top.cds"));
    set.open();
    set.close();
    set.setFileName("");
    // Opens from the copy left by the bound close, without a request, and the unbound close then
    // drops it. The last open therefore has to ask the server: two requests above, one for the
    // bound open and this one make 4.
    set.open();
    set.close();
    std::filesystem::remove(dir.file("Top.cds"));
    set.open();
    EXPECT_EQ(server.recordsRequestCount(kTop), 4);
}

TEST_F(DataSetSources, ResetRequestIsLeftOutWhenThePacketSaysSoAtProgramEndAndAfterADisconnect) {
    server.addProvider(kTop, test::TopicsPacket({{1, 1, "x"}}, kPacketOptionNoReset));
    set.open();
    set.close();
    EXPECT_EQ(server.resetRequestCount(kTop), 0);
    // Without a reset request the link is still given up on this side, so nothing stays attached
    // to the server.
    EXPECT_TRUE(server.attached().empty());

    server.addProvider(kTop, test::TopicsPacket({{1, 1, "x"}}));
    set.setProgramEnding(true);
    set.open();
    set.close();
    EXPECT_EQ(server.resetRequestCount(kTop), 0);
    set.setProgramEnding(false);

    set.open();
    // A lost connection takes the link but not the records: the set stays open and readable, and
    // its close has no link left to reset.
    server.disconnect();
    EXPECT_FALSE(set.hasProviderLink());
    EXPECT_TRUE(set.active());
    EXPECT_EQ(names(), "x;");
    set.close();
    EXPECT_EQ(server.resetRequestCount(kTop), 0);
}

TEST_F(DataSetSources, FieldsTheSetDoesNotDefineAreWrittenBack) {
    ClientDataSet func(FunctionsSetSpec());
    server.addProvider("DataSetProviderFunc",
                       test::FunctionsPacket({{7, 1, 1, "B", "b"}, {8, 1, 1, "A", "a"}}));
    func.setRemoteServer(&server);
    func.setFileName(dir.file("Func.cds"));
    func.open();
    // The packet has this field at index 4, but the set doesn't define it and so can't find it by
    // name.
    EXPECT_EQ(func.fieldIndex("IDTHIS"), -1);
    func.close();
    const Packet written = ReadPacketFile(dir.file("Func.cds"));
    const int idthis = written.fieldIndex("IDTHIS");
    ASSERT_EQ(idthis, 4);
    // The carried value has to move with its record: A sorts before B, so the ID8 of function 8
    // comes first.
    EXPECT_EQ(written.textValue(0, idthis), "ID8");  // sorted on FUNCNAME0
    EXPECT_EQ(written.textValue(1, idthis), "ID7");
}

TEST_F(DataSetSources, CloseCompletesWhenTheWriteFails) {
    const std::string path = dir.file("Top.cds");
    // Out of sort order, so that the close has to write the file.
    writeTopics(path, {{2, 2, "old two"}, {1, 1, "old one"}});
    const std::string before = test::ReadBytes(path);
    set.setFileName(path);
    set.open();
    // Ten bytes are too few for the packet, so the write breaks off partway.
    faults_.failWritesAfterBytes(10);
    try {
        set.close();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    faults_.failWritesAfterBytes(-1);
    EXPECT_FALSE(set.active());
    EXPECT_EQ(test::ReadBytes(path), before);
    // The old file is unchanged and no partly written one lies beside it, so the new content can't
    // have been written straight over the old.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"Top.cds"});

    // A file that cannot be created: the file layer's text, no component name.
    test::WriteBytes(dir.file("plain"), "x");
    // "plain" is an ordinary file, so nothing can be created beneath it.
    const std::string bad = dir.file("plain") + "/Top.cds";
    set.setFileName(bad);
    set.open();  // from the copy made above
    try {
        set.close();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Cannot create file " + bad);
    }
    EXPECT_FALSE(set.active());
}

TEST_F(DataSetSources, ProgramEndCloseReportsInsteadOfThrowing) {
    std::vector<std::string> reported;
    // The handler is shared by all sets and holds a reference to a local vector, so it has to be
    // taken out again before the test returns.
    ClientDataSet::setCloseErrorHandler([&](const std::string& text) { reported.push_back(text); });
    test::WriteBytes(dir.file("plain"), "x");
    {
        // Declared in a block of its own so that its destructor closes it while the handler is
        // installed. A destructor can't let the error out without ending the program, so the text
        // goes to the handler.
        ClientDataSet doomed(TopicsSetSpec());
        doomed.setRemoteServer(&server);
        doomed.setFileName(dir.file("plain") + "/Top.cds");
        // No file can be there: the set opens from the server.
        doomed.open();
        EXPECT_TRUE(doomed.active());
    }
    ClientDataSet::setCloseErrorHandler(nullptr);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "Cannot create file " + dir.file("plain") + "/Top.cds");
    // A close from the destructor sends no reset, as at program end, yet the link is gone.
    EXPECT_EQ(server.resetRequestCount(kTop), 0);
    EXPECT_TRUE(server.attached().empty());
}

TEST_F(DataSetSources, LoadFromFile) {
    const std::string bound = dir.file("Top.cds");
    const std::string other = dir.file("ARC-Top.cds");
    writeTopics(bound, {{1, 1, "bound"}});
    writeTopics(other, {{2, 2, "loaded b"}, {1, 3, "loaded a"}, {3, 4, "loaded c"}});
    set.setFileName(bound);
    // The bound file has CODE 1, so this hides its one record. Of the records loaded later just
    // "loaded a" has CODE 3, which shows further down that the expression outlived the load.
    set.setFilter("CODE=3");
    set.setFiltered(true);
    set.open();
    EXPECT_TRUE(set.isEmpty());
    set.close();
    set.setFiltered(false);
    set.open();
    set.LoadFromFile(other);
    // Sorted, bound file kept (and not read), filter switch as it was.
    EXPECT_EQ(names(), "loaded a;loaded b;loaded c;");
    EXPECT_EQ(set.fileName(), bound);
    EXPECT_FALSE(set.filtered());
    set.setFiltered(true);
    EXPECT_EQ(names(), "loaded a;");
    // Closing writes what was loaded into the bound file.
    set.close();
    // The filter was showing one record at the close, and all three were written.
    EXPECT_EQ(ReadPacketFile(bound).recordCount(), 3u);

    struct Case {
        std::string path;
        std::string message;
    };
    test::WriteBytes(dir.file("empty.cds"), "");
    test::WriteBytes(dir.file("junk.cds"), "junk");
    // An empty file is an error here, whereas an empty bound file counts as missing and lets the
    // open look elsewhere. A file that can't be opened is reported without the component name.
    const Case cases[] = {
        {dir.file("missing.cds"), "Cannot open file " + dir.file("missing.cds")},
        {dir.file("junk.cds"), "ClientDataSetTop: Not a data packet"},
        {dir.file("empty.cds"), "ClientDataSetTop: Missing data provider or data packet"},
    };
    for (const Case& c : cases) {
        // Opened anew for each case, so the check below shows that a failed load closes a set that
        // was open.
        set.open();
        try {
            set.LoadFromFile(c.path);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_FALSE(set.active());
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DataSetSources, LoadFromPacketOpensAsLoadFromFileDoes) {
    // Here the packet is mapped from the bound file itself: the close replaces that file by
    // rename, and the set's records (the mapped bytes) are what it writes.
    const std::string bound = dir.file("Top.cds");
    writeTopics(bound, {{2, 2, "b"}, {1, 3, "a"}, {3, 4, "c"}});
    set.setFileName(bound);
    set.open();
    int scrolls = 0;
    set.AfterScroll = [&] { ++scrolls; };
    set.LoadFromPacket(ReadPacketFileMapped(bound));
    // Loading sends a single scroll. This is checked before names(), which scrolls as it walks.
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(names(), "a;b;c;");
    set.close();
    EXPECT_EQ(test::Dump(ReadPacketFile(bound)),
              test::Dump(test::TopicsPacket({{1, 3, "a"}, {2, 2, "b"}, {3, 4, "c"}})));

    set.open();
    try {
        // The set was open just before, and a packet without content must leave it closed, with no
        // request to the server.
        set.LoadFromPacket(Packet());
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "ClientDataSetTop: Missing data provider or data packet");
    }
    EXPECT_FALSE(set.active());
    try {
        set.LoadFromPacket(PacketBuilder({{"NUMPP", FieldKind::Float, 0},
                                          {"CODE", FieldKind::Float, 0},
                                          {"NAMEMAX", FieldKind::Memo, 0}})
                               .finish());
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "ClientDataSetTop: Type mismatch for field 'NAMEMAX', expecting: String "
                     "actual: Memo");
    }
    EXPECT_FALSE(set.active());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DataSetSources, SaveToFileWritesEveryRecordInBinaryForm) {
    set.open();
    set.setFilter("CODE=10");
    set.setFiltered(true);
    ASSERT_EQ(set.recordCount(), 1u);
    // The name ends in .xml on purpose: this call writes the binary form whatever the name says,
    // unlike the close of a set bound to such a name.
    const std::string target = dir.file("saved.xml");
    set.SaveToFile(target);
    EXPECT_TRUE(set.active());
    EXPECT_EQ(set.recordCount(), 1u);
    EXPECT_NE(test::ReadBytes(target).front(), '<');
    // Both records are saved although the filter shows one, and the set itself stays open and
    // filtered.
    EXPECT_EQ(ReadPacketFile(target).recordCount(), 2u);
    set.close();
    try {
        set.SaveToFile(target);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "ClientDataSetTop: Cannot perform this operation on a closed dataset");
    }
}

TEST_F(DataSetSources, XmlBoundFile) {
    const std::string path = dir.file("Top.xml");
    set.setFileName(path);
    set.open();
    set.close();
    // Searching backwards from position 0 can match just at the start, so this checks that the
    // file begins with the XML declaration.
    EXPECT_EQ(test::ReadBytes(path).rfind("<?xml", 0), 0u);
    server.clearRequests();
    // This set is given no server, so its records can come from nowhere but the XML file.
    ClientDataSet again(TopicsSetSpec());
    again.setFileName(path);
    again.open();
    EXPECT_EQ(again.recordCount(), 2u);
    EXPECT_EQ(again.fieldByName("NAMEMAX").AsString(), "server one");
}

}  // namespace
}  // namespace kodrun
