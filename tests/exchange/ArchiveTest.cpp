// Archive save and load on the real main window, with the folder dialog scripted.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <vector>

#include "engine/ClientDataSet.h"
#include "tests/support/ExchangeWindowTest.h"

namespace kodrun::test {
namespace {

class ArchiveTest : public ExchangeWindowTest {
  protected:
    // A window showing the given catalogue from its working copies.
    void openWindowWith(const QString& catalogue) {
        putWorkingCopies(catalogue);
        createWindow();
        firstTick();
        ASSERT_TRUE(user_.errors.empty());
    }
    QString archive(const QString& name = QString()) const {
        return file(QStringLiteral("ARC/Mine") + (name.isEmpty() ? "" : "/" + name));
    }
};

TEST_F(ArchiveTest, SaveAndLoadRoundTrip) {
    openWindowWith(catalogueA());
    ASSERT_TRUE(QDir().mkpath(archive()));
    user_.nextFolders = {archive()};
    click(form_->SpeedButton3);
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_TRUE(user_.messages.empty());
    // The dialog starts at the archive folder beside the program.
    ASSERT_EQ(user_.folderRequests.size(), 1u);
    EXPECT_EQ(QDir::cleanPath(user_.folderRequests[0]), QDir::cleanPath(file("ARC")));
    for (const QString& name : kWorkingCopyFiles)
        EXPECT_EQ(Jsonl(archive(name)), Jsonl(catalogueA() + "/" + name)) << name.toStdString();
    // The sets stay open and bound to their working copies.
    EXPECT_TRUE(form_->ClientDataSetFunc->active());
    EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(form_->ClientDataSetFunc->fileName())),
              QDir::cleanPath(file("Func.cds")));
    form_.reset();

    // Another catalogue on screen; loading the archive brings A back, linked.
    openWindowWith(catalogueB());
    user_.nextFolders = {archive() + "/"};
    click(form_->SpeedButton2);
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_TRUE(user_.messages.empty());
    EXPECT_TRUE(form_->ClientDataSetObj->filtered());
    EXPECT_EQ(form_->ClientDataSetObj->filter(),
              "CODETOP=" + std::to_string(form_->ClientDataSetTopCODE->AsInteger()));
    // The archive becomes the working copies when the sets are next closed.
    form_.reset();
    for (const QString& name : kWorkingCopyFiles)
        EXPECT_EQ(Jsonl(file(name)), Jsonl(catalogueA() + "/" + name)) << name.toStdString();
}

TEST_F(ArchiveTest, LoadingIntoClosedSetsLinksTheLists) {
    ASSERT_TRUE(QDir().mkpath(archive()));
    for (const QString& name : kWorkingCopyFiles)
        ASSERT_TRUE(QFile::copy(catalogueB() + "/" + name, archive(name)));
    createWindow();
    firstTick();  // no working copies and no server: nothing is open
    ASSERT_FALSE(form_->ClientDataSetObj->active());
    user_.errors.clear();

    user_.nextFolders = {archive()};
    click(form_->SpeedButton2);
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_TRUE(form_->ClientDataSetFunc->active());
    ASSERT_TRUE(form_->ClientDataSetObj->filtered());
    EXPECT_EQ(form_->ClientDataSetObj->filter(),
              "CODETOP=" + std::to_string(form_->ClientDataSetTopCODE->AsInteger()));
    EXPECT_TRUE(form_->ClientDataSetFunc->filtered());
}

TEST_F(ArchiveTest, CancelledDialogDoesNothing) {
    openWindowWith(catalogueA());
    const QByteArray before = bytes("Func.cds");
    click(form_->SpeedButton3);  // no answer scripted: the dialog is cancelled
    click(form_->SpeedButton2);
    EXPECT_EQ(user_.folderRequests.size(), 2u);
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_TRUE(user_.messages.empty());
    EXPECT_TRUE(QDir(file("ARC")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(form_->ClientDataSetFunc->active());
    EXPECT_EQ(bytes("Func.cds"), before);  // not even closed and saved
}

TEST_F(ArchiveTest, MissingArchiveFileGivesOneMessageAndLoadsNothing) {
    openWindowWith(catalogueB());
    ASSERT_TRUE(QDir().mkpath(archive()));
    ASSERT_TRUE(QFile::copy(catalogueA() + "/Top.cds", archive("Top.cds")));
    ASSERT_TRUE(QFile::copy(catalogueA() + "/Func.cds", archive("Func.cds")));
    const std::size_t topics = form_->ClientDataSetTop->recordCount();
    const QByteArray before = bytes("Top.cds");

    user_.nextFolders = {archive()};
    click(form_->SpeedButton2);
    EXPECT_EQ(user_.messages, (std::vector<QString>{QStringLiteral(u"Error! Не найден файл : ") +
                                                    QDir::cleanPath(archive()) + "/Obj.cds"}));
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_EQ(form_->ClientDataSetTop->recordCount(), topics);
    EXPECT_EQ(bytes("Top.cds"), before);
}

TEST_F(ArchiveTest, SavingWhileFilteredWritesEveryRecord) {
    openWindowWith(catalogueA());
    ASSERT_TRUE(form_->CheckBox1->isChecked());
    ASSERT_TRUE(form_->ClientDataSetFunc->filtered());
    ASSERT_TRUE(QDir().mkpath(archive()));
    user_.nextFolders = {archive()};
    click(form_->SpeedButton3);
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_EQ(Jsonl(archive("Func.cds")), Jsonl(catalogueA() + "/Func.cds"));
    EXPECT_EQ(Jsonl(archive("Obj.cds")), Jsonl(catalogueA() + "/Obj.cds"));
}

TEST_F(ArchiveTest, FolderThatCannotBeWrittenGivesCannotCreateFile) {
    // A folder that exists but where no file can be made, whoever runs the test.
    openWindowWith(catalogueA());
    user_.nextFolders = {QStringLiteral("/proc/self")};
    click(form_->SpeedButton3);
    EXPECT_EQ(user_.errors,
              (std::vector<QString>{QStringLiteral("Cannot create file /proc/self/Top.cds.")}));
    EXPECT_TRUE(form_->ClientDataSetTop->active());
}

TEST_F(ArchiveTest, SavingWithClosedSetsShowsTheMessage) {
    createWindow();
    firstTick();  // no working copies, no server: nothing opens
    user_.errors.clear();
    click(form_->SpeedButton3);
    EXPECT_EQ(user_.messages,
              (std::vector<QString>{QStringLiteral(u"Не корректно открыты таблицы !")}));
    EXPECT_TRUE(user_.folderRequests.empty());
}

}  // namespace
}  // namespace kodrun::test
