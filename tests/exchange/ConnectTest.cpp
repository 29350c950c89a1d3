// The connect button against the real application server on the loopback address: the whole
// run (connect, fetch, backups, save, disconnect), its failure paths, and the clicks that
// arrive while it runs.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

#include "engine/ClientDataSet.h"
#include "os/FaultInjectionEnv.h"
#include "tests/support/ExchangeWindowTest.h"
#include "util/AtomicFile.h"
#include "wire/SocketConnection.h"

namespace kodrun::test {
namespace {

const QString kSavedData = QStringLiteral(u"Сохраненные данные");
const QString kNoServerName =
    QStringLiteral(u"Не задано сетевое имя компьютера, где запущен сервер приложений");

class ConnectTest : public ExchangeWindowTest {
  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    std::vector<ClientDataSet*> sets() const {
        return {form_->ClientDataSetTop, form_->ClientDataSetObj, form_->ClientDataSetFunc};
    }

    // The working copies hold the records of the given catalogue.
    void expectWorkingCopiesOf(const QString& catalogue) {
        for (const QString& name : kWorkingCopyFiles)
            EXPECT_EQ(Jsonl(file(name)), Jsonl(catalogue + "/" + name)) << name.toStdString();
    }
    // The backups (both copies) hold the records of the given catalogue.
    void expectBackupsOf(const QString& catalogue) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Jsonl(file(kBackupFiles[i])), Jsonl(catalogue + "/" + kWorkingCopyFiles[i]))
                << kBackupFiles[i].toStdString();
            EXPECT_EQ(bytes(kBackupFiles[i]), bytes("ARC/LastInfo/" + kWorkingCopyFiles[i]))
                << kWorkingCopyFiles[i].toStdString();
        }
    }

    // What a complete run leaves: disconnected, the new working copies open, bound and
    // linked, the buttons back in their resting states.
    void expectCompletedRun() {
        EXPECT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
        EXPECT_TRUE(user_.messages.empty());
        EXPECT_FALSE(form_->serverLink().connected());
        EXPECT_EQ(pageCaption(), kSavedData);
        EXPECT_FALSE(form_->SpeedButton4->isEnabled());
        EXPECT_TRUE(form_->SpeedButton2->isEnabled());
        EXPECT_EQ(user_.waitCursor, (std::vector<bool>{true, false}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(sets()[i]->active()) << i;
            EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(sets()[i]->fileName())),
                      QDir::cleanPath(file(kWorkingCopyFiles[i])));
        }
        EXPECT_TRUE(form_->ClientDataSetObj->filtered());  // linked to the current topic
    }

    void expectNoBackups() {
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(exists(kBackupFiles[i])) << kBackupFiles[i].toStdString();
            EXPECT_FALSE(exists("ARC/LastInfo/" + kWorkingCopyFiles[i]))
                << kWorkingCopyFiles[i].toStdString();
        }
    }

    // Inside the refresh, between closing the sets and fetching them: closed and unbound.
    bool inRefreshBeforeTheFetch() const {
        for (ClientDataSet* set : sets()) {
            if (set->active() || !set->fileName().empty())
                return false;
        }
        return true;
    }

    // Runs `action` inside every processMessages() of the run from now on.
    void duringEveryPause(std::function<void()> action) {
        pause_ = [this, action] {
            action();
            user_.duringNextProcessMessages = pause_;
        };
        user_.duringNextProcessMessages = pause_;
    }
    void stopPausing() {
        pause_ = nullptr;
        user_.duringNextProcessMessages = nullptr;
    }
    void TearDown() override {
        faults_.failWritesAfterBytes(-1);
        stopPausing();
        ExchangeWindowTest::TearDown();
    }

    std::function<void()> pause_;
};

TEST_F(ConnectTest, FirstConnectAfterAFailedFirstStartFillsTheWorkingCopies) {
    createWindow();
    firstTick();  // no working copies and no server: the topics set leaves an empty file
    ASSERT_EQ(user_.errors.size(), 1u);
    ASSERT_TRUE(exists("Top.cds"));
    EXPECT_TRUE(bytes("Top.cds").isEmpty());
    user_.errors.clear();

    ServerProcess server(databaseA());
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());
    click(form_->SpeedButton1);

    expectCompletedRun();
    expectWorkingCopiesOf(catalogueA());
    // Neither the empty working copy nor the missing ones replaced a backup.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(exists(kBackupFiles[i]));
        EXPECT_FALSE(exists("ARC/LastInfo/" + kWorkingCopyFiles[i]));
    }
    EXPECT_EQ(setting("CLIENT", "NetComp"), server.host());
    EXPECT_GT(form_->ClientDataSetFunc->recordCount(), 0u);
}

TEST_F(ConnectTest, SecondConnectKeepsThePreviousCatalogueAsBackups) {
    putWorkingCopies(catalogueA());
    createWindow();
    firstTick();
    ASSERT_TRUE(user_.errors.empty());

    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());
    click(form_->SpeedButton1);

    expectCompletedRun();
    expectWorkingCopiesOf(catalogueB());
    expectBackupsOf(catalogueA());

    // And once more: the backups now hold B, as the working copies did before this click.
    user_.waitCursor.clear();
    click(form_->SpeedButton1);
    expectCompletedRun();
    expectWorkingCopiesOf(catalogueB());
    expectBackupsOf(catalogueB());
}

TEST_F(ConnectTest, NameIsUsedAsTypedAndStoredTrimmed) {
    putWorkingCopies(catalogueA());
    createWindow();
    firstTick();
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());

    // The lookup gets the blanks too, and a name with blanks names no computer.
    const QString typed = "  " + server.host() + "  ";
    form_->EditNetComp->setText(typed);
    click(form_->SpeedButton1);
    EXPECT_EQ(form_->SocketConnection1->host(), typed.toStdString());
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_TRUE(user_.errors[0].startsWith(QStringLiteral("Windows socket error: ")))
        << user_.errors[0].toStdString();
    EXPECT_EQ(setting("CLIENT", "NetComp"), QStringLiteral("<none>"));

    // Leaving the box trims it; the settings file then gets the name of the successful run.
    user_.errors.clear();
    user_.waitCursor.clear();
    RunGuarded([this] { form_->EditNetCompExit(); });
    EXPECT_EQ(form_->EditNetComp->text(), server.host());
    click(form_->SpeedButton1);
    expectCompletedRun();
    EXPECT_EQ(setting("CLIENT", "NetComp"), server.host());
}

TEST_F(ConnectTest, EmptyNameShowsTheMessageAndReopensTheWorkingCopies) {
    putWorkingCopies(catalogueA());
    createWindow();
    firstTick();
    form_->EditNetComp->clear();
    click(form_->SpeedButton1);

    EXPECT_EQ(user_.messages, (std::vector<QString>{kNoServerName}));
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_TRUE(user_.waitCursor.empty());
    for (ClientDataSet* set : sets())
        EXPECT_TRUE(set->active()) << set->name();
    EXPECT_TRUE(form_->ClientDataSetObj->filtered());
    EXPECT_EQ(pageCaption(), kSavedData);
    EXPECT_TRUE(form_->SpeedButton2->isEnabled());
    EXPECT_FALSE(exists("Top_.cds"));
    expectWorkingCopiesOf(catalogueA());
}

TEST_F(ConnectTest, EmptyNameLeavesASetWithoutWorkingCopyClosedAndAsksNoServer) {
    putWorkingCopies(catalogueA());
    QFile::remove(file("Func.cds"));
    createWindow();
    firstTick();  // the functions cannot be fetched: an empty working copy is left
    ASSERT_EQ(user_.errors.size(), 1u);
    user_.errors.clear();

    form_->EditNetComp->clear();
    click(form_->SpeedButton1);
    EXPECT_EQ(user_.messages, (std::vector<QString>{kNoServerName}));
    EXPECT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
    EXPECT_TRUE(form_->ClientDataSetTop->active());
    EXPECT_TRUE(form_->ClientDataSetObj->active());
    EXPECT_FALSE(form_->ClientDataSetFunc->active());
    EXPECT_TRUE(form_->ClientDataSetObj->filtered());
    EXPECT_FALSE(form_->serverLink().connected());
}

TEST_F(ConnectTest, ConnectFailureShowsTheSocketErrorAndChangesNothingElse) {
    // A label longer than 63 characters cannot be looked up: it fails without a query
    // leaving the machine.
    const QString unresolvable = QString(70, QLatin1Char('a')) + QStringLiteral(".test");
    struct Case {
        QString host;
        QString error;
    };
    const std::vector<Case> cases = {
        {unresolvable, "Windows socket error: Name or service not known (-2), on API 'connect'"},
        {refusedHost_, "Windows socket error: Connection refused (111), on API 'connect'"},
    };
    putWorkingCopies(catalogueA());
    for (const Case& c : cases) {
        createWindow();
        firstTick();
        user_.errors.clear();
        user_.waitCursor.clear();
        form_->TN1->setTabText(0, QStringLiteral("before"));
        form_->EditNetComp->setText(c.host);
        click(form_->SpeedButton1);

        EXPECT_EQ(user_.errors, (std::vector<QString>{c.error})) << c.host.toStdString();
        EXPECT_FALSE(form_->serverLink().connected());
        for (ClientDataSet* set : sets())
            EXPECT_FALSE(set->active()) << set->name();
        EXPECT_FALSE(form_->SpeedButton2->isEnabled());
        EXPECT_FALSE(form_->SpeedButton4->isEnabled());
        EXPECT_EQ(pageCaption(), QStringLiteral("before"));
        EXPECT_EQ(user_.waitCursor, (std::vector<bool>{true, false}));
        EXPECT_FALSE(exists("Top_.cds"));
        expectWorkingCopiesOf(catalogueA());  // as step one wrote them
        form_.reset();
    }
}

TEST_F(ConnectTest, ServerKilledDuringTheRefreshLeavesThePreviousCatalogueInPlace) {
    putWorkingCopies(catalogueA());
    createWindow();
    firstTick();
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());

    // The moment the refresh has closed the sets to fetch them anew, the server goes.
    bool killed = false;
    duringEveryPause([&] {
        if (!killed && inRefreshBeforeTheFetch()) {
            server.kill();
            killed = true;
        }
    });
    click(form_->SpeedButton1);
    stopPausing();

    ASSERT_TRUE(killed);
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_EQ(user_.errors[0], QStringLiteral("Error reading from socket."));
    // Nothing on disk was touched: the working copies are the previous catalogue and no
    // backup was made.
    expectWorkingCopiesOf(catalogueA());
    expectNoBackups();
    // The rest of the failure: sets unbound, refresh enabled, load disabled, pointer normal.
    for (ClientDataSet* set : sets())
        EXPECT_TRUE(set->fileName().empty()) << set->name();
    EXPECT_TRUE(form_->SpeedButton4->isEnabled());
    EXPECT_FALSE(form_->SpeedButton2->isEnabled());
    EXPECT_EQ(user_.waitCursor, (std::vector<bool>{true, false}));

    // Ending the program now writes no working copy: the next start opens the previous one.
    form_.reset();
    expectWorkingCopiesOf(catalogueA());
    expectNoBackups();
}

TEST_F(ConnectTest, FailedBackupCopyEndsTheRunBeforeAnyWorkingCopyIsDeleted) {
    putWorkingCopies(catalogueA());
    createWindow();
    firstTick();
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());

    // From the pause just before the refresh on, every write finds the disk full.
    int pauses = 0;
    duringEveryPause([&] {
        if (++pauses == 3)
            faults_.failWritesAfterBytes(0);
    });
    click(form_->SpeedButton1);
    faults_.failWritesAfterBytes(-1);
    stopPausing();

    EXPECT_EQ(user_.errors, (std::vector<QString>{QStringLiteral("Disk full.")}));
    expectWorkingCopiesOf(catalogueA());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(exists(kBackupFiles[i]));
        EXPECT_FALSE(exists("ARC/LastInfo/" + kWorkingCopyFiles[i]));
    }
    // The sets stay open with what they had, unbound; the connection stays up.
    for (ClientDataSet* set : sets()) {
        EXPECT_TRUE(set->active()) << set->name();
        EXPECT_TRUE(set->fileName().empty()) << set->name();
    }
    EXPECT_TRUE(form_->serverLink().connected());
    EXPECT_TRUE(form_->SpeedButton4->isEnabled());
    EXPECT_FALSE(form_->SpeedButton2->isEnabled());
    EXPECT_EQ(user_.waitCursor, (std::vector<bool>{true, false}));
}

TEST_F(ConnectTest, DamagedWorkingCopyIsReplacedAndKeepsTheLastGoodBackup) {
    putWorkingCopies(catalogueA());
    ASSERT_TRUE(QDir().mkpath(file("ARC/LastInfo")));
    QFile goodGroups(catalogueA() + "/Obj.cds");
    ASSERT_TRUE(goodGroups.open(QIODevice::ReadOnly));
    const QByteArray lastGood = goodGroups.readAll();
    writeFile("Obj_.cds", lastGood);
    writeFile("ARC/LastInfo/Obj.cds", lastGood);
    writeFile("Obj.cds", lastGood.left(lastGood.size() / 2));  // truncated

    createWindow();
    firstTick();  // the groups cannot be opened
    ASSERT_EQ(user_.errors.size(), 1u);
    user_.errors.clear();

    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());
    click(form_->SpeedButton1);

    expectCompletedRun();
    expectWorkingCopiesOf(catalogueB());
    EXPECT_EQ(bytes("Obj_.cds"), lastGood);
    EXPECT_EQ(bytes("ARC/LastInfo/Obj.cds"), lastGood);
    // Backups are one generation: with one working copy damaged, none of them is replaced.
    EXPECT_FALSE(exists("Top_.cds"));
    EXPECT_FALSE(exists("Func_.cds"));
}

TEST_F(ConnectTest, ClicksAndF5DuringARunDoNothing) {
    putWorkingCopies(catalogueA());
    createWindow();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    firstTick();
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());
    user_.nextFolders = {programDir_.path()};  // what an archive save would be given

    int pauses = 0;
    duringEveryPause([&] {
        ++pauses;
        for (QToolButton* b :
             {form_->SpeedButton1, form_->SpeedButton4, form_->SpeedButton3, form_->SpeedButton2})
            b->click();
        QTest::keyClick(form_.get(), Qt::Key_F5);
    });
    click(form_->SpeedButton1);
    stopPausing();

    EXPECT_GE(pauses, 4);
    expectCompletedRun();
    EXPECT_TRUE(user_.folderRequests.empty());
    expectWorkingCopiesOf(catalogueB());
    expectBackupsOf(catalogueA());
    // One connection, one fetch of each set and one reset of each: no second refresh ran.
    server.stop();
    const QString log = server.log();
    EXPECT_EQ(log.count(QStringLiteral(" connection from ")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" (6 requests, "))) << log.toStdString();
}

TEST_F(ConnectTest, WindowClosedAtAnyPauseOfARunLosesNoData) {
    // Closing cancels a run whose fresh catalogue is not yet committed, quietly, and then the
    // window closes; a close after the commit lets the run end first. Wherever the close lands,
    // the program ends with one whole catalogue: the fresh one with the previous one as
    // backups, or the previous one with the backups as they were (none).
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    for (int closeAt = 1; closeAt <= 6; ++closeAt) {
        SCOPED_TRACE(closeAt);
        QDir(programDir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programDir_.path()));
        putWorkingCopies(catalogueA());
        createWindow();
        form_->show();
        firstTick();
        ASSERT_TRUE(user_.errors.empty());
        form_->EditNetComp->setText(server.host());

        int pauses = 0;
        duringEveryPause([&] {
            if (++pauses == closeAt)
                form_->close();
        });
        click(form_->SpeedButton1);
        stopPausing();
        ASSERT_GE(pauses, closeAt);
        EXPECT_FALSE(form_->isVisible());
        form_.reset();

        EXPECT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
        const bool fresh = Jsonl(file("Top.cds")) == Jsonl(catalogueB() + "/Top.cds");
        expectWorkingCopiesOf(fresh ? catalogueB() : catalogueA());
        if (fresh)
            expectBackupsOf(catalogueA());
        else
            expectNoBackups();
        EXPECT_EQ(setting("CLIENT", "NetComp"), server.host());
        user_.errors.clear();
    }
}

TEST_F(ConnectTest, FirstTickInsideARefreshLeavesOneGeneration) {
    // A click before the first tick: the tick comes while the refresh has closed the sets to
    // fetch them, binds them and opens them from the working copies, which are still in
    // place; the refresh then finds them open and fetches nothing. The server goes meanwhile.
    putWorkingCopies(catalogueA());
    createWindow();
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());

    bool ticked = false;
    duringEveryPause([&] {
        if (ticked || !inRefreshBeforeTheFetch())
            return;
        ticked = true;
        form_->ClientDataSetTop->AfterOpen = [&] { server.kill(); };
        RunGuarded([this] { form_->Timer1Timer(); });
        form_->ClientDataSetTop->AfterOpen = nullptr;
    });
    click(form_->SpeedButton1);
    stopPausing();
    ASSERT_TRUE(ticked);

    // Whatever each step made of it, the files are one catalogue, and so are the backups.
    form_.reset();
    expectWorkingCopiesOf(catalogueA());
    if (exists("Top_.cds"))
        expectBackupsOf(catalogueA());
    else
        expectNoBackups();
}

TEST_F(ConnectTest, F5PressesTheConnectButton) {
    createWindow();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    form_->EditNetComp->clear();
    QTest::keyClick(form_.get(), Qt::Key_F5);
    EXPECT_EQ(user_.messages, (std::vector<QString>{kNoServerName}));
}

TEST_F(ConnectTest, ConnectionOpenedByTheFirstTickIsClosedByTheNextClick) {
    putWorkingCopies(catalogueA());
    QFile::remove(file("Func.cds"));
    ServerProcess server(databaseA());
    ASSERT_TRUE(server.start());
    createWindow();
    firstTick(server.host());  // the functions come from the server, which stays connected
    ASSERT_TRUE(user_.errors.empty());
    ASSERT_TRUE(form_->serverLink().connected());
    EXPECT_EQ(pageCaption(), kSavedData);

    click(form_->SpeedButton1);
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_FALSE(form_->serverLink().connected());
    EXPECT_EQ(pageCaption(), kSavedData);
    EXPECT_TRUE(form_->SpeedButton2->isEnabled());
    EXPECT_FALSE(form_->SpeedButton4->isEnabled());
    EXPECT_EQ(user_.waitCursor, (std::vector<bool>{true, false}));
    for (ClientDataSet* set : sets())
        EXPECT_TRUE(set->active()) << set->name();
    EXPECT_FALSE(exists("Top_.cds"));  // nothing was fetched anew
    expectWorkingCopiesOf(catalogueA());
}

TEST_F(ConnectTest, EndingTheProgramWhileConnectedSavesAndDisconnects) {
    putWorkingCopies(catalogueA());
    QFile::remove(file("Func.cds"));
    ServerProcess server(databaseA());
    ASSERT_TRUE(server.start());
    createWindow();
    firstTick(server.host());
    ASSERT_TRUE(form_->serverLink().connected());

    form_.reset();
    EXPECT_TRUE(user_.errors.empty());
    expectWorkingCopiesOf(catalogueA());
    // The functions' fetch was the connection's only request: no reset request at the end.
    QTRY_VERIFY(server.log().contains(QStringLiteral(" closed: ")));
    EXPECT_TRUE(server.log().contains(QStringLiteral(" (1 requests, ")))
        << server.log().toStdString();
    // The server took the end in its stride and serves the next client.
    createWindow();
    firstTick();
    form_->EditNetComp->setText(server.host());
    click(form_->SpeedButton1);
    expectCompletedRun();
}

TEST_F(ConnectTest, LeavingTheNameBoxTrimsItAndWarnsWhenEmpty) {
    createWindow();
    struct Case {
        QString typed;
        QString kept;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"  server:2111  ", "server:2111", false},
        {"server", "server", false},
        {"   ", "", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        user_.messages.clear();
        form_->EditNetComp->setText(c.typed);
        RunGuarded([this] { form_->EditNetCompExit(); });
        EXPECT_EQ(form_->EditNetComp->text(), c.kept);
        EXPECT_EQ(user_.messages.size(), c.warned ? 1u : 0u) << c.typed.toStdString();
    }
}

}  // namespace
}  // namespace kodrun::test
