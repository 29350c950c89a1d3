// What a bound set's close writes: nothing when its file still holds exactly the set's bytes,
// its records otherwise; and several sets closed together, their files written at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/ClientDataSet.h"
#include "tests/support/EngineFixtures.h"
#include "util/FileUtils.h"

namespace kodrun {
namespace {

using test::TempDir;

// Tells whether a path still leads to the same file: a save that puts a new file in place changes
// the number. A file whose identity cannot be read, such as a deleted one, gives 0.
std::uint64_t InodeOf(const std::string& path) {
    FileIdentity id;
    return GetFileIdentity(path, id) ? id.inode : 0;
}

// Reads the open set's records in the set's order, each name followed by a semicolon. FileNames
// gives the same form for a file, so memory and disk can be compared.
std::string Names(ClientDataSet& set) {
    std::string out;
    const int name = set.fieldIndex("NAMEMAX");
    for (std::size_t r = 0; r < set.recordCount(); ++r)
        out += std::string(set.textValue(r, static_cast<std::size_t>(name))) + ";";
    return out;
}

// A file's records in file order.
std::string FileNames(const std::string& path) {
    const Packet p = ReadPacketFile(path);
    std::string out;
    const auto name = static_cast<std::size_t>(p.fieldIndex("NAMEMAX"));
    for (std::size_t r = 0; r < p.recordCount(); ++r)
        out += std::string(p.textValue(r, name)) + ";";
    return out;
}

// Both number columns rise together here, and kUnsorted holds the same two records swapped, so a
// file written from either must read "one;two;" after sorting.
const std::vector<test::TopicRow> kSorted = {{1, 10, "one"}, {2, 20, "two"}};
const std::vector<test::TopicRow> kUnsorted = {{2, 20, "two"}, {1, 10, "one"}};

TEST(DataSetClose, RewritesTheBoundFileOnlyWhenItNoLongerHoldsTheSetsBytes) {
    struct Case {
        const char* what;
        const char* file;  // the bound file's name
        std::vector<test::TopicRow> rows;
        PacketForm form;  // the form the file is written in before the open
        // Runs after the open and before the close that is measured, to disturb the file or the
        // set.
        std::function<void(const std::string& path, ClientDataSet& set, TempDir& dir)> between;
        bool rewritten;
    };
    const auto nothing = [](const std::string&, ClientDataSet&, TempDir&) {};
    const std::vector<Case> cases = {
        {"untouched, in sort order", "Top.cds", kSorted, PacketForm::Binary, nothing, false},
        {"closed and opened again from the file", "Top.cds", kSorted, PacketForm::Binary,
         [](const std::string&, ClientDataSet& set, TempDir&) {
             // This inner close is not the measured one. It shows that a set opened a second time
             // still recognises its file as unchanged.
             set.close();
             set.open();
         },
         false},
        {"out of sort order", "Top.cds", kUnsorted, PacketForm::Binary, nothing, true},
        {"XML bytes under a binary name", "Top.cds", kSorted, PacketForm::Xml, nothing, true},
        {"XML file", "Top.xml", kSorted, PacketForm::Xml, nothing, true},
        {"modified time changed", "Top.cds", kSorted, PacketForm::Binary,
         [](const std::string& path, ClientDataSet&, TempDir&) {
             // The bytes stay the same; the shifted time alone is enough for the close to write.
             std::filesystem::last_write_time(
                 path, std::filesystem::last_write_time(path) - std::chrono::seconds(5));
         },
         true},
        {"replaced by another file", "Top.cds", kSorted, PacketForm::Binary,
         [](const std::string& path, ClientDataSet&, TempDir&) {
             // The set's records win over the foreign content: after the close the file must read
             // "one;two;" and not "other;".
             WritePacketFile(path, test::TopicsPacket({{1, 10, "other"}}), PacketForm::Binary);
         },
         true},
        {"replaced by a copy of the same bytes", "Top.cds", kSorted, PacketForm::Binary,
         [](const std::string& path, ClientDataSet&, TempDir&) {
             // Renaming the copy over the path gives the same bytes under another inode, so equal
             // content does not spare the rewrite.
             const std::string bytes = test::ReadBytes(path);
             test::WriteBytes(path + ".new", bytes);
             std::filesystem::rename(path + ".new", path);
         },
         true},
        {"deleted", "Top.cds", kSorted, PacketForm::Binary,
         [](const std::string& path, ClientDataSet&, TempDir&) { std::filesystem::remove(path); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file(c.file);
        WritePacketFile(path, test::TopicsPacket(c.rows), c.form);
        ClientDataSet set(TopicsSetSpec());
        set.setFileName(path);
        set.open();
        c.between(path, set, dir);
        // Taken after `between`, so a replacement made there is not mistaken for a write by the
        // close. For the deleted file it is 0, and the close must bring the file back.
        const std::uint64_t inode = InodeOf(path);
        set.close();
        EXPECT_EQ(InodeOf(path) != inode, c.rewritten);
        // Either way the file holds the set's records in sort order, in its name's form.
        EXPECT_EQ(FileNames(path), "one;two;");
        // rfind from position 0 is a starts-with test. The XML bytes that were put under a .cds
        // name must have become binary by now.
        EXPECT_EQ(test::ReadBytes(path).rfind("<?xml", 0) == 0,
                  PacketFormForFileName(path) == PacketForm::Xml);
        // The bound file is alone in the folder, so the save left no temporary beside it.
        EXPECT_EQ(dir.names(), std::vector<std::string>{c.file});
    }
}

TEST(DataSetClose, ABoundNameChangedWhileOpenGetsTheRecords) {
    TempDir dir;
    WritePacketFile(dir.file("Top.cds"), test::TopicsPacket(kSorted), PacketForm::Binary);
    ClientDataSet set(TopicsSetSpec());
    set.setFileName(dir.file("Top.cds"));
    set.open();
    // The records were read from Top.cds, but the close goes by the name in force at that moment.
    set.setFileName(dir.file("Other.cds"));
    set.close();
    EXPECT_EQ(FileNames(dir.file("Other.cds")), "one;two;");
}

// Notes the thread of every notification.
class ThreadLog : public DataSetObserver {
  public:
    // A call from another thread adds " elsewhere" to the entry, which makes the comparison of
    // events fail. The vector has no lock, as the notifications are expected on one thread.
    void dataSetChanged(ClientDataSet& set) override {
        events.push_back(set.name() + (std::this_thread::get_id() == main ? "" : " elsewhere"));
    }
    // Taken when the log is constructed, so the log must be created on the thread that will call
    // CloseTogether.
    std::thread::id main = std::this_thread::get_id();
    std::vector<std::string> events;
};

TEST(DataSetClose, SetsClosedTogetherWriteEachFileAndReportEachErrorInPlace) {
    TempDir dir;
    // A regular file: no path below it can be created, which makes one of the saves fail reliably.
    test::WriteBytes(dir.file("plain"), "x");
    WritePacketFile(dir.file("Top.cds"), test::TopicsPacket(kUnsorted), PacketForm::Binary);
    WritePacketFile(dir.file("Top2.cds"), test::TopicsPacket(kUnsorted), PacketForm::Binary);
    DataSetSpec a = TopicsSetSpec(), b = TopicsSetSpec(), c = TopicsSetSpec(), d = TopicsSetSpec();
    a.componentName = "A";
    b.componentName = "B";
    c.componentName = "C";
    d.componentName = "D";
    // Two sets that can be written, one that cannot, and one never opened, so that a failure sits
    // between successes.
    ClientDataSet first(a), failing(b), second(c), closed(d);
    first.setFileName(dir.file("Top.cds"));
    failing.setFileName(dir.file("Top2.cds"));
    second.setFileName(dir.file("Top3.xml"));
    first.open();
    failing.open();
    // Filled from memory and not from its file: Top3.xml does not exist until the close writes it.
    second.LoadFromPacket(test::TopicsPacket(kUnsorted));
    // Changed only after the open, so that reading succeeds and the close is what fails.
    failing.setFileName(dir.file("plain") + "/Top.cds");  // cannot be created
    ThreadLog log;
    // Observers join after the sets are filled, so the log holds nothing but what the closing
    // reports.
    for (ClientDataSet* s : {&first, &failing, &second, &closed})
        s->addObserver(&log);

    // The result has one slot per set in the order given, and a null pointer means success. The
    // failure of the second set must not stop the third from being written.
    const std::vector<std::exception_ptr> errors =
        ClientDataSet::CloseTogether({&first, &failing, &second, &closed});

    ASSERT_EQ(errors.size(), 4u);
    EXPECT_FALSE(errors[0]);
    EXPECT_FALSE(errors[2]);
    EXPECT_FALSE(errors[3]);
    ASSERT_TRUE(errors[1]);
    try {
        std::rethrow_exception(errors[1]);
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Cannot create file " + dir.file("plain") + "/Top.cds");
    }
    for (ClientDataSet* s : {&first, &failing, &second, &closed}) {
        EXPECT_FALSE(s->active());
        // The log is declared after the sets and so is destroyed before them; removing it keeps
        // them from holding a dangling pointer.
        s->removeObserver(&log);
    }
    // Notifications on the calling thread, in the given order; none for the closed set.
    EXPECT_EQ(log.events, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(FileNames(dir.file("Top.cds")), "one;two;");
    EXPECT_EQ(FileNames(dir.file("Top3.xml")), "one;two;");
    EXPECT_EQ(FileNames(dir.file("Top2.cds")), "two;one;");  // as it was
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"Top.cds", "Top2.cds", "Top3.xml", "plain"}));
    // Each set kept its in-memory copy, as after close().
    failing.open();
    // Top2.cds still holds "two;one;", so the sorted answer shows that the records came from
    // memory and survived the failed save.
    EXPECT_EQ(Names(failing), "one;two;");
    failing.setFileName("");
}

}  // namespace
}  // namespace kodrun
