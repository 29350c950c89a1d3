// The catalogue on disk is replaced as a whole or not at all: the backups of a refresh, an
// archive load, an archive save, and a connect run whose writes fail, each against the real
// window and the real application server.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <vector>

#include "catalogue/WorkingCopies.h"
#include "engine/ClientDataSet.h"
#include "os/FaultInjectionEnv.h"
#include "tests/support/ExchangeWindowTest.h"
#include "util/AtomicFile.h"
#include "util/FileGroupCommit.h"

namespace kodrun::test {
namespace {

std::vector<long long> AllCodes(ClientDataSet& set) {
    std::vector<long long> codes;
    if (!set.active())
        return codes;
    const bool wasFiltered = set.filtered();
    set.setFiltered(false);
    for (std::size_t row = 0; row < set.recordCount(); ++row)
        codes.push_back(static_cast<long long>(set.floatValue(row, 1)));
    set.setFiltered(wasFiltered);
    return codes;
}

// How a file of the catalogue is spoiled.
struct Damage {
    const char* what;
    std::function<QByteArray(const QByteArray& own, const QByteArray& topics)> make;
};

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"another set's valid file", [](const QByteArray&, const QByteArray& top) { return top; }},
        {"one byte flipped",
         [](const QByteArray& own, const QByteArray&) {
             QByteArray bytes = own;
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
             return bytes;
         }},
        {"cut short",
         [](const QByteArray& own, const QByteArray&) { return own.left(own.size() * 2 / 3); }},
    };
    return damages;
}

// The number (from 1) of the operation in a fault log that decides a group commit: the last
// rename of its journal into place; 0 when there is none.
std::int64_t DecidingOperation(const std::vector<std::string>& log) {
    const std::size_t length = std::strlen(kJournalName);
    std::int64_t decided = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string& entry = log[i];
        if (entry.rfind("rename ", 0) == 0 && entry.size() > length &&
            entry.compare(entry.size() - length, std::string::npos, kJournalName) == 0)
            decided = static_cast<std::int64_t>(i) + 1;
    }
    return decided;
}

class AllOrNothingTest : public ExchangeWindowTest {
  public:
    using ExchangeWindowTest::bytes;
    using ExchangeWindowTest::file;
    using ExchangeWindowTest::writeFile;

  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    std::vector<ClientDataSet*> sets() const {
        return {form_->ClientDataSetTop, form_->ClientDataSetObj, form_->ClientDataSetFunc};
    }
    std::vector<QByteArray> filesOf(const QString& folder, const QStringList& names) const {
        std::vector<QByteArray> out;
        for (const QString& name : names) {
            QFile f(folder + "/" + name);
            out.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>"));
        }
        return out;
    }
    std::vector<QByteArray> programFiles(const QStringList& names) const {
        return filesOf(programDir_.path(), names);
    }
    std::vector<QByteArray> lastInfo() const {
        return filesOf(programDir_.path() + "/ARC/LastInfo", kWorkingCopyFiles);
    }
    QByteArray catalogueFile(const QString& catalogue, const QString& name) const {
        return filesOf(catalogue, {name})[0];
    }
    // A connect run against a server of the given database.
    void refreshFrom(const QString& database) {
        ServerProcess server(database);
        ASSERT_TRUE(server.start());
        form_->EditNetComp->setText(server.host());
        click(form_->SpeedButton1);
    }
    // No staged file or journal of a commit is left in the folder.
    void expectNothingStagedIn(const QString& folder) const {
        const QStringList left = QDir(folder).entryList(
            {QStringLiteral("*.~new"), QStringLiteral("~commit.jnl"), QStringLiteral("*.~tmp*")},
            QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
    void TearDown() override {
        faults_.failWritesAfterBytes(-1);
        ExchangeWindowTest::TearDown();
    }
};

TEST_F(AllOrNothingTest, ABadWorkingCopyKeepsAllThreeBackups) {
    struct Case {
        const char* what;
        std::function<void(AllOrNothingTest&)> spoil;  // spoils the groups' working copy
    };
    std::vector<Case> cases;
    for (const Damage& damage : Damages()) {
        cases.push_back({damage.what, [&damage](AllOrNothingTest& t) {
                             t.writeFile("Obj.cds",
                                         damage.make(t.bytes("Obj.cds"), t.bytes("Top.cds")));
                         }});
    }
    cases.push_back(
        {"no records while its backup has some", [](AllOrNothingTest& t) {
             const QString empty = t.file("empty.jsonl");
             t.writeFile("empty.jsonl", QByteArray());
             RunTool(CdsProgram(), {"from-jsonl", "--set", "groups", empty, t.file("Obj.cds")});
         }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(programDir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programDir_.path()));
        putWorkingCopies(catalogueA());
        createWindow();
        firstTick();
        refreshFrom(databaseB());  // now B is the working copies, A the backups
        ASSERT_TRUE(user_.errors.empty());
        const std::vector<QByteArray> backups = programFiles(kBackupFiles);
        const std::vector<QByteArray> second = lastInfo();
        EXPECT_EQ(backups[0], catalogueFile(catalogueA(), "Top.cds"));
        form_.reset();

        c.spoil(*this);
        createWindow();
        firstTick();
        user_.errors.clear();
        refreshFrom(databaseA());

        EXPECT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
        EXPECT_EQ(programFiles(kBackupFiles), backups);
        EXPECT_EQ(lastInfo(), second);
        for (const QString& name : kWorkingCopyFiles)
            EXPECT_EQ(Jsonl(file(name)), Jsonl(catalogueA() + "/" + name)) << name.toStdString();
        expectNothingStagedIn(programDir_.path());
        form_.reset();
    }
}

TEST_F(AllOrNothingTest, ABadArchiveFileLoadsNothing) {
    const QString archive = file("ARC/Old");
    for (const Damage& damage : Damages()) {
        for (const QString& spoiled : {QStringLiteral("Obj.cds"), QStringLiteral("Func.cds")}) {
            SCOPED_TRACE(std::string(damage.what) + " in " + spoiled.toStdString());
            QDir(archive).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(archive));
            for (const QString& name : kWorkingCopyFiles)
                ASSERT_TRUE(QFile::copy(catalogueA() + "/" + name, archive + "/" + name));
            {
                QFile f(archive + "/" + spoiled);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                const QByteArray own = f.readAll();
                const QByteArray bad = damage.make(own, catalogueFile(catalogueA(), "Top.cds"));
                ASSERT_TRUE(f.resize(0));
                f.seek(0);
                f.write(bad);
            }
            putWorkingCopies(catalogueB());
            createWindow();
            firstTick();
            ASSERT_TRUE(user_.errors.empty());
            std::vector<std::vector<long long>> before;
            for (ClientDataSet* set : sets())
                before.push_back(AllCodes(*set));

            user_.nextFolders = {archive};
            click(form_->SpeedButton2);

            ASSERT_EQ(user_.errors.size(), 1u);
            const QString prefix = spoiled == "Obj.cds" ? QStringLiteral("ClientDataSetObj: ")
                                                        : QStringLiteral("ClientDataSetFunc: ");
            EXPECT_TRUE(user_.errors[0].startsWith(prefix)) << user_.errors[0].toStdString();
            // No set changed: the catalogue on screen and, at the end, on disk is still B.
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_TRUE(sets()[i]->active()) << i;
                EXPECT_EQ(AllCodes(*sets()[i]), before[i]) << i;
            }
            form_.reset();
            for (const QString& name : kWorkingCopyFiles)
                EXPECT_EQ(Jsonl(file(name)), Jsonl(catalogueB() + "/" + name))
                    << name.toStdString();
            user_.errors.clear();
        }
    }
}

TEST_F(AllOrNothingTest, AnArchiveSaveThatFailsLeavesTheOlderArchiveWhole) {
    const QString archive = file("ARC/Old");
    ASSERT_TRUE(QDir().mkpath(archive));
    for (const QString& name : kWorkingCopyFiles)
        ASSERT_TRUE(QFile::copy(catalogueA() + "/" + name, archive + "/" + name));
    const std::vector<QByteArray> older = filesOf(archive, kWorkingCopyFiles);
    putWorkingCopies(catalogueB());
    createWindow();
    firstTick();
    ASSERT_TRUE(user_.errors.empty());

    // The disk fills up after ever more bytes of the save, until the save gets through.
    qint64 total = 0;
    for (const QString& name : kWorkingCopyFiles)
        total += QFileInfo(catalogueB() + "/" + name).size();
    bool saved = false;
    for (long long budget = 0; !saved; budget += total / 9 + 1) {
        SCOPED_TRACE(budget);
        user_.nextFolders = {archive};
        faults_.failWritesAfterBytes(budget);
        click(form_->SpeedButton3);
        faults_.failWritesAfterBytes(-1);
        const std::vector<QByteArray> now = filesOf(archive, kWorkingCopyFiles);
        if (user_.errors.empty()) {
            saved = true;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Jsonl(archive + "/" + kWorkingCopyFiles[i]),
                          Jsonl(catalogueB() + "/" + kWorkingCopyFiles[i]));
        } else {
            EXPECT_EQ(user_.errors, (std::vector<QString>{QStringLiteral("Disk full.")}));
            EXPECT_EQ(now, older);
        }
        expectNothingStagedIn(archive);
        user_.errors.clear();
        ASSERT_LE(budget, 2 * total) << "the save never got through";
    }
}

TEST_F(AllOrNothingTest, AConnectRunWhoseWritesFailLeavesOneGeneration) {
    // The disk fills up after ever more bytes written by the run, until the run gets through:
    // each time the working copies are one whole catalogue (the old one while the commit has not
    // happened, else the new one), and the backups are unchanged or the previous working copies.
    qint64 total = 0;
    for (const QString& name : kWorkingCopyFiles)
        total += 3 * QFileInfo(catalogueB() + "/" + name).size();
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    bool through = false;
    for (long long budget = 0; !through; budget += total / 24 + 1) {
        SCOPED_TRACE(budget);
        QDir(programDir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programDir_.path()));
        putWorkingCopies(catalogueA());
        createWindow();
        firstTick();
        refreshFrom(databaseA());  // A everywhere: working copies and backups
        ASSERT_TRUE(user_.errors.empty());
        form_->EditNetComp->setText(server.host());

        faults_.failWritesAfterBytes(budget);
        click(form_->SpeedButton1);
        faults_.failWritesAfterBytes(-1);
        through = user_.errors.empty();
        form_.reset();

        const QByteArray top = Jsonl(file("Top.cds"));
        const QString generation =
            top == Jsonl(catalogueB() + "/Top.cds") ? catalogueB() : catalogueA();
        for (const QString& name : kWorkingCopyFiles)
            EXPECT_EQ(Jsonl(file(name)), Jsonl(generation + "/" + name)) << name.toStdString();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Jsonl(file(kBackupFiles[i])),
                      Jsonl(catalogueA() + "/" + kWorkingCopyFiles[i]));
            EXPECT_EQ(bytes(kBackupFiles[i]), bytes("ARC/LastInfo/" + kWorkingCopyFiles[i]));
        }
        expectNothingStagedIn(programDir_.path());
        user_.errors.clear();
        ASSERT_LE(budget, 2 * total) << "the run never got through";
    }
}

TEST_F(AllOrNothingTest, AnArchiveSaveWhoseFileOperationsFailOneByOneLeavesOneArchive) {
    // An older archive of A; the window holds B. Every file operation of the save fails in
    // turn: the archive is then A, whole, when the save failed before its commit was decided
    // (or never began), and B otherwise, once the next save or load into that folder has
    // completed the commit.
    const QString archive = file("ARC/Old");
    ASSERT_TRUE(QDir().mkpath(archive));
    const auto putOlder = [&] {
        for (const QString& name : kWorkingCopyFiles) {
            QFile::remove(archive + "/" + name);
            ASSERT_TRUE(QFile::copy(catalogueA() + "/" + name, archive + "/" + name));
        }
    };
    putWorkingCopies(catalogueB());
    createWindow();
    firstTick();
    ASSERT_TRUE(user_.errors.empty());

    putOlder();
    faults_.resetCount();
    user_.nextFolders = {archive};
    click(form_->SpeedButton3);
    ASSERT_TRUE(user_.errors.empty());
    const std::vector<std::string> log = faults_.log();
    const std::int64_t decided = DecidingOperation(log);
    ASSERT_GT(decided, 0);

    for (std::int64_t n = 1; n <= static_cast<std::int64_t>(log.size()); ++n) {
        SCOPED_TRACE(log[static_cast<std::size_t>(n - 1)]);
        putOlder();
        faults_.resetCount();
        faults_.failOperation(n);
        user_.nextFolders = {archive};
        click(form_->SpeedButton3);
        faults_.clear();
        const bool raised = !user_.errors.empty();
        // A failure that made the folder look missing ends the save before it begins, with no
        // word (as a folder that is not there does).
        const std::vector<std::string> run = faults_.log();
        const bool began = run.size() >= static_cast<std::size_t>(decided);
        CompletePendingCommit(archive.toStdString() + "/", {"Top.cds", "Obj.cds", "Func.cds"});
        const QString expected = (raised && n <= decided) || !began ? catalogueA() : catalogueB();
        for (const QString& name : kWorkingCopyFiles)
            EXPECT_EQ(Jsonl(archive + "/" + name), Jsonl(expected + "/" + name))
                << name.toStdString() << (raised ? ": " + user_.errors.front().toStdString() : "");
        if (faults_.injected().back() != os::FileOp::Remove)
            expectNothingStagedIn(archive);
        user_.errors.clear();
    }
}

// Every file operation of a connect run fails in turn; the operations are shared out among a
// few shards that run side by side.
class ConnectRunFaults : public AllOrNothingTest, public ::testing::WithParamInterface<int> {
  protected:
    static constexpr int kShards = 4;
};

TEST_P(ConnectRunFaults, EachFailedFileOperationLeavesOneGeneration) {
    // Working copies of catalogue A, backups of B, a server of B. Every file operation of the
    // run fails in turn (a full disk for a write, a refused rename, "access denied" for an
    // open, ...). After the next start has completed what the run left, the working copies are
    // one whole generation: A when the run failed before its commit was decided, B otherwise.
    // The backups are one whole generation too, each equal to its copy in ARC/LastInfo: B
    // (unchanged) while the working copies are A; B or A (the previous working copies, unless
    // a failed read made one of them look damaged) once they are B.
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    const auto prepare = [&] {
        QDir(programDir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programDir_.path() + "/ARC/LastInfo"));
        putWorkingCopies(catalogueA());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(
                QFile::copy(catalogueB() + "/" + kWorkingCopyFiles[i], file(kBackupFiles[i])));
            ASSERT_TRUE(QFile::copy(catalogueB() + "/" + kWorkingCopyFiles[i],
                                    file("ARC/LastInfo/" + kWorkingCopyFiles[i])));
        }
        createWindow();
        firstTick();
        ASSERT_TRUE(user_.errors.empty());
        form_->EditNetComp->setText(server.host());
        faults_.resetCount();
    };

    // A clean run tells how many operations it makes and where the commit is decided.
    prepare();
    click(form_->SpeedButton1);
    ASSERT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
    const std::vector<std::string> log = faults_.log();
    const std::int64_t decided = DecidingOperation(log);
    ASSERT_GT(decided, 0);
    form_.reset();

    const QString a = catalogueA();
    const QString b = catalogueB();
    const auto generationOf = [this](const QStringList& names) {
        for (const QString& catalogue : {catalogueA(), catalogueB()}) {
            bool all = true;
            for (int i = 0; i < 3; ++i)
                all = all && Jsonl(file(names[i])) == Jsonl(catalogue + "/" + kWorkingCopyFiles[i]);
            if (all)
                return catalogue;
        }
        return QStringLiteral("<mixed>");
    };
    for (std::int64_t n = 1 + GetParam(); n <= static_cast<std::int64_t>(log.size());
         n += kShards) {
        SCOPED_TRACE(log[static_cast<std::size_t>(n - 1)]);
        prepare();
        faults_.failOperation(n);
        click(form_->SpeedButton1);
        faults_.clear();
        const bool raised = !user_.errors.empty();
        form_.reset();
        // What the next start does first: complete a commit that the run left decided.
        CompletePendingCommit(programDir_.path().toStdString() + "/",
                              WorkingCopies::RefreshedNames());

        const QString working = generationOf(kWorkingCopyFiles);
        EXPECT_EQ(working, raised && n <= decided ? a : b)
            << (raised ? user_.errors.front().toStdString() : "no error");
        const QString backups = generationOf(kBackupFiles);
        if (working == a) {
            EXPECT_EQ(backups, b);
        } else {
            EXPECT_TRUE(backups == a || backups == b) << backups.toStdString();
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bytes(kBackupFiles[i]), bytes("ARC/LastInfo/" + kWorkingCopyFiles[i]));
        if (faults_.injected().back() != os::FileOp::Remove)
            expectNothingStagedIn(programDir_.path());
        user_.errors.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ConnectRunFaults, ::testing::Range(0, 4));

}  // namespace
}  // namespace kodrun::test
