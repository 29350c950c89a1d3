// Creation, the first timer tick and the close: folders, the settings file, the working copies
// and the window's state.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "engine/ClientDataSet.h"
#include "engine/Packet.h"
#include "exchange/UserText.h"
#include "tests/support/WindowFixture.h"
#include "util/AtomicFile.h"

namespace kodrun::test {
namespace {

namespace fs = std::filesystem;
using LifeCycle = WindowTest;

// The settings file is compared as raw bytes, so expected Cyrillic text has to be in Windows-1251,
// one byte a letter. A UTF-8 string of the same words would be longer and would not match.
std::string Cp(const QString& s) {
    return ToCp1251(s);
}

// Exact comparison against each candidate; an empty list gives false, so a check on an empty range
// of times fails instead of passing unnoticed.
bool OneOf(const std::string& value, const std::vector<std::string>& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

TEST_F(LifeCycle, FirstRunInAnEmptyFolderCreatesFoldersAndSettings) {
    create();
    // The clock is read on both sides of the call because the stamp written inside it falls
    // somewhere between. Comparing with a single reading would fail whenever the second turns over
    // during the run.
    const QDateTime before = QDateTime::currentDateTime();
    runFormCreate();
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_TRUE(fs::is_directory(path("ARC/LastInfo")));
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_TRUE(user_.messages.empty());
    EXPECT_EQ(form_->EditNetComp->text(), "");  // the default name is always replaced
    // Creation leaves the timer armed at 100 ms and the tick itself has not run yet. After the
    // tick the interval reads 1000, so the two values tell the stages apart.
    EXPECT_TRUE(form_->Timer1->isActive());
    EXPECT_EQ(form_->Timer1->interval(), 100);

    const std::string lastExec = settingsValue("ABOUTc", "LastExec");
    EXPECT_TRUE(OneOf(lastExec, dateTimeTextsBetween(before, after))) << lastExec;
    // Comparing the whole file pins the order of the keys, the CRLF ends and the absence of a
    // CLIENT section on a first run. LastExec is taken from the file itself, having been checked
    // against the clock above, and LastQuit stays empty until a close fills it.
    const std::string expected =
        "[ABOUTc]\r\n"
        "About=" +
        Cp(QStringLiteral(u"Клиент для сервера приложений Vizivozez.exe")) +
        "\r\n"
        "Platform=Win-95/98/2000\r\n"
        "Version=1.01  (07.01.2003)\r\n"
        "Status=Freeware\r\n"
        "Author=Kodrun team\r\n"
        "(c)=Kodrun team\r\n"  // the same name line as Author
        "e-mail=team@kodrun.example.org\r\n"
        "http=kodrun.example.org\r\n"
        "LastExec=" +
        lastExec +
        "\r\n"
        "LastQuit=\r\n"
        "DirExec=" +
        folder_ + "\r\n";
    EXPECT_EQ(settingsBytes(), expected);
    EXPECT_EQ(ExeDir, folder_);
}

TEST_F(LifeCycle, StoredServerNameIsReadTrimmedAndKeptInItsSection) {
    // Two blanks stand on each side of the stored name: the edit must show it without them, while
    // the bytes on disk keep them.
    const std::string client =
        "[CLIENT]\r\nNetComp=  " + Cp(QStringLiteral(u"сервер-1")) + "  \r\n";
    WriteFileAtomically(path("Dezezivav.ini"), client);
    create();
    runFormCreate();
    EXPECT_EQ(form_->EditNetComp->text(), QStringLiteral(u"сервер-1"));
    const std::string bytes = settingsBytes();
    // rfind with position 0 can match at the very start alone, so this is a "starts with" test:
    // the CLIENT section is untouched, blanks included, and ABOUTc follows directly after it.
    EXPECT_EQ(bytes.rfind(client + "[ABOUTc]\r\nAbout=", 0), 0u) << bytes;
}

TEST_F(LifeCycle, FolderThatCannotBeWrittenGetsNothingAndShowsNothing) {
    // The program folder's name runs through a regular file: nothing can be created there.
    WriteFileAtomically(path("plain"), "x");
    // The form is built by hand here because its program folder differs from the fixture's
    // folder_.
    TForm1Setup setup;
    setup.programFolder = dir_.path() + "/plain";
    setup.serverLink = &server_;
    setup.locale = locale_;
    form_ = std::make_unique<TForm1>(setup);
    form_->runFormCreate();
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_TRUE(user_.messages.empty());
    EXPECT_EQ(ReadFileBytes(path("plain")), "x");
    // The one entry is the file "plain" written above; a stray settings file or ARC folder beside
    // it would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    // An unwritable folder does not stop creation, unlike a settings write that is refused, which
    // leaves the timer off.
    EXPECT_TRUE(form_->Timer1->isActive());
}

TEST_F(LifeCycle, RefusedSettingsWriteEndsCreationBeforeTheTimer) {
    // A folder in the settings file's place: the drive probe succeeds, the write is refused.
    fs::create_directory(path("Dezezivav.ini"));
    create();
    runFormCreate();
    // ASSERT, not EXPECT: the next check reads errors[0], which would be out of range if nothing
    // had been reported.
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_EQ(
        user_.errors[0],
        QStringLiteral("Unable to write to %1Dezezivav.ini.").arg(QString::fromStdString(folder_)));
    // The folders are made ahead of the settings write, so they remain although creation ended
    // early.
    EXPECT_TRUE(fs::is_directory(path("ARC/LastInfo")));
    EXPECT_FALSE(form_->Timer1->isActive());
}

TEST_F(LifeCycle, StartWithTheWorkingCopiesOpensThemWithoutTheServer) {
    // The copies must be on disk before start(), since the first tick decides from them whether
    // the server is needed.
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_EQ(server_.connectCalls(), 0);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(server_.connected());
    for (ClientDataSet* set :
         {form.ClientDataSetTop, form.ClientDataSetObj, form.ClientDataSetFunc})
        EXPECT_TRUE(set->active()) << set->name();
    EXPECT_EQ(form.ClientDataSetTop->fileName(), path("Top.cds"));
    EXPECT_EQ(form.ClientDataSetObj->fileName(), path("Obj.cds"));
    EXPECT_EQ(form.ClientDataSetFunc->fileName(), path("Func.cds"));
    // Linked: the groups of the first topic, the functions of its first group.
    EXPECT_EQ(Codes(*form.ClientDataSetTop), (std::vector<long long>{10, 20, 30}));
    // The catalogue holds three groups; the third belongs to another topic and is filtered out
    // while topic 10 is current.
    EXPECT_EQ(Codes(*form.ClientDataSetObj), (std::vector<long long>{100, 101}));
    EXPECT_EQ(Codes(*form.ClientDataSetFunc), (std::vector<long long>{1002, 1001}));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    // The tick is not repeated.
    QTest::qWait(250);
    EXPECT_EQ(server_.connectCalls(), 0);
}

TEST_F(LifeCycle, MissingWorkingCopyWithoutServerShowsTheConnectionError) {
    WriteTestCatalogue(folder_, {"Func.cds"});
    const std::string refused = "Windows socket error: Connection refused (111), on API 'connect'";
    server_.failConnectWith(refused);
    TForm1& form = start();
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_EQ(user_.errors[0], QString::fromStdString(refused));
    EXPECT_TRUE(fs::exists(path("Func.cds")));
    // The failed fetch leaves an empty Func.cds behind, so the file's existence alone does not
    // mean there is a usable copy.
    EXPECT_EQ(fs::file_size(path("Func.cds")), 0u);
    // The error does not undo what was already opened: the two sets whose copies were present stay
    // active.
    EXPECT_TRUE(form.ClientDataSetTop->active());
    EXPECT_TRUE(form.ClientDataSetObj->active());
    EXPECT_FALSE(form.ClientDataSetFunc->active());
    // Maximizing belongs to a tick that succeeds, so after the error the window keeps its normal
    // size.
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.size(), QSize(696, 480));
    QTest::qWait(250);
    EXPECT_EQ(user_.errors.size(), 1u);  // the tick is not repeated
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(LifeCycle, NoWorkingCopiesFetchesFromTheServerAndTheEndSendsNoReset) {
    TForm1& form = start();
    EXPECT_TRUE(user_.errors.empty());
    // Exactly one fetch for each set: linking the groups and functions to their current parent
    // filters the records already held and asks the server for nothing more.
    for (const char* provider : {"DataSetProviderTop", "DataSetProviderObj", "DataSetProviderFunc"})
        EXPECT_EQ(server_.recordsRequestCount(provider), 1) << provider;
    EXPECT_TRUE(server_.connected());
    EXPECT_EQ(Codes(*form.ClientDataSetFunc), (std::vector<long long>{1002, 1001}));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);

    EXPECT_TRUE(form.close());
    for (const char* provider : {"DataSetProviderTop", "DataSetProviderObj", "DataSetProviderFunc"})
        EXPECT_EQ(server_.resetRequestCount(provider), 0) << provider;
    // The window listed two functions under the filter, yet the file has to hold the complete set.
    EXPECT_EQ(ReadPacketFile(path("Func.cds")).recordCount(), TestFunctions().size());
}

TEST_F(LifeCycle, CloseWritesServerNameLastQuitAndTheWorkingCopies) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    form.EditNetComp->setText(QStringLiteral(u"  сервер-2  "));
    // With the copies gone, files found after the close can only have been written by it.
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        fs::remove(path(name));

    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_TRUE(form.close());
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_TRUE(user_.errors.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(settingsValue("CLIENT", "NetComp"), Cp(QStringLiteral(u"сервер-2")));
    const std::string lastQuit = settingsValue("ABOUTc", "LastQuit");
    EXPECT_TRUE(OneOf(lastQuit, dateTimeTextsBetween(before, after))) << lastQuit;
    // Every record is written, whatever the filter on screen.
    EXPECT_EQ(ReadPacketFile(path("Top.cds")).recordCount(), 3u);
    EXPECT_EQ(ReadPacketFile(path("Obj.cds")).recordCount(), 3u);
    EXPECT_EQ(ReadPacketFile(path("Func.cds")).recordCount(), TestFunctions().size());
    EXPECT_FALSE(form.ClientDataSetFunc->active());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LifeCycle, WorkingCopyThatCannotBeWrittenIsReportedAndTheCloseCompletes) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        fs::remove(path(name));
    // A folder that is not empty in the groups' working copy's place cannot be replaced.
    fs::create_directories(path("Obj.cds/kept"));

    EXPECT_TRUE(form.close());
    // One failed copy gives one message, and close() above still returned true: the failure is
    // reported without holding the window open.
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_EQ(
        user_.errors[0],
        QStringLiteral("Cannot create file %1.").arg(QString::fromStdString(path("Obj.cds"))));
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(fs::is_directory(path("Obj.cds/kept")));
    // The other sets were closed and written all the same.
    EXPECT_EQ(ReadPacketFile(path("Top.cds")).recordCount(), 3u);
    EXPECT_EQ(ReadPacketFile(path("Func.cds")).recordCount(), TestFunctions().size());
    for (ClientDataSet* set :
         {form.ClientDataSetTop, form.ClientDataSetObj, form.ClientDataSetFunc})
        EXPECT_FALSE(set->active()) << set->name();
    // LastQuit was empty after creation, so a value here shows that the failed copy did not cost
    // the settings their closing stamp.
    EXPECT_NE(settingsValue("ABOUTc", "LastQuit"), "");
}

TEST_F(LifeCycle, RefusedSettingsWriteAbandonsTheUserCloseButNotTheSystemClose) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    // The settings file written at the start has to go first, because a folder cannot be created
    // under a name that a file holds.
    fs::remove(path("Dezezivav.ini"));
    fs::create_directory(path("Dezezivav.ini"));

    EXPECT_FALSE(form.close());
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_EQ(
        user_.errors[0],
        QStringLiteral("Unable to write to %1Dezezivav.ini.").arg(QString::fromStdString(folder_)));
    EXPECT_TRUE(form.isVisible());
    // The sets are still open after the refusal, so the settings are written before any set is
    // closed; that order is what lets an abandoned close leave the window usable.
    EXPECT_TRUE(form.ClientDataSetFunc->active());

    // Removed between the two closes, so the files checked at the end come from the system's
    // close.
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        fs::remove(path(name));
    form.closeBySystem();
    EXPECT_EQ(user_.errors.size(), 1u);  // the system's close reports to stderr only
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.ClientDataSetTop->active());
    // file_size throws when the file is missing, so this covers both existence and content.
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        EXPECT_TRUE(fs::file_size(path(name)) > 0) << name;
}

TEST_F(LifeCycle, SystemCloseWritesTheSettingsAsTheUserCloseDoes) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    form.EditNetComp->setText(QStringLiteral("host-3"));
    fs::remove(path("Func.cds"));
    // closeBySystem takes the place of close() here with a writable settings file, so no error is
    // expected at all.
    form.closeBySystem();
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_FALSE(form.isVisible());
    // The name is plain ASCII, the same bytes in Windows-1251, and needs no Cp.
    EXPECT_EQ(settingsValue("CLIENT", "NetComp"), "host-3");
    EXPECT_NE(settingsValue("ABOUTc", "LastQuit"), "");
    EXPECT_EQ(ReadPacketFile(path("Func.cds")).recordCount(), TestFunctions().size());
}

}  // namespace
}  // namespace kodrun::test
