// The "Select Directory" dialog, driven as a user would: the tests act while the dialog runs
// modally, from the event loop of its exec().
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/SelectDirectoryDialog.h"
#include "tests/support/TempFolder.h"
#include "util/Error.h"

namespace fs = std::filesystem;
using kodrun::SelectDirectoryDialog;

namespace {

// Every test gets a fresh tree: the folder Arc holding the folder Sub and the file readme.txt. The
// dialog changes the current folder of the process, so that is saved and restored around each
// test.
class SelectDirectoryDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedCurrent_ = QDir::currentPath();
        temp_ = std::make_unique<kodrun::test::TempFolder>("selectdir");
        root_ = temp_->path();
        fs::create_directories(root_ / "Arc" / "Sub");
        QFile file(q("Arc/readme.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    void TearDown() override {
        // Leaves the temporary tree before it is released, so that the process is not left
        // standing in a folder that no longer exists.
        QDir::setCurrent(savedCurrent_);
        temp_.reset();
    }

    // Gives the absolute path in Qt's form, cleaned so that it compares equal to what the dialog
    // reports. q("") is the root itself, without a trailing separator.
    QString q(const std::string& relative) const {
        return QDir::cleanPath(QString::fromStdString((root_ / relative).string()));
    }

    // Runs `act` inside the dialog's modal loop, then choose()'s result.
    static std::optional<QString> runWith(SelectDirectoryDialog& dialog,
                                          std::function<void()> act) {
        // The zero timer fires only once choose() runs its event loop, so `act` finds the dialog
        // already up. With the dialog as context, `act` is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(0, &dialog, std::move(act));
        return dialog.choose();
    }

    QString savedCurrent_;
    fs::path root_;
    std::unique_ptr<kodrun::test::TempFolder> temp_;
};

TEST_F(SelectDirectoryDialogTest, HasItsCaptionControlsAndStartsAtTheGivenFolder) {
    SelectDirectoryDialog dialog(nullptr, q("Arc") + "/");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Directory"));
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.helpButton()->text(), QStringLiteral("&Help"));
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_FALSE(dialog.fileList()->isEnabled());  // greyed
    // The folder is shown without its trailing separator, and is the current folder now.
    EXPECT_EQ(dialog.folderName(), q("Arc"));
    EXPECT_EQ(QDir::currentPath(), q("Arc"));
    auto* dirs = qobject_cast<QFileSystemModel*>(dialog.folderTree()->model());
    ASSERT_NE(dirs, nullptr);
    EXPECT_EQ(dirs->filePath(dialog.folderTree()->currentIndex()), q("Arc"));
    // The file list shows the folder's files, and no folders.
    auto* files = qobject_cast<QFileSystemModel*>(dialog.fileList()->model());
    ASSERT_NE(files, nullptr);
    const QModelIndex shown = dialog.fileList()->rootIndex();
    EXPECT_EQ(files->filePath(shown), q("Arc"));
    // QFileSystemModel reads folders in the background, so the row count starts at zero and has to
    // be waited for. One row also proves that Sub is left out, as Arc holds both a file and a
    // folder.
    QTRY_COMPARE(files->rowCount(shown), 1);
    EXPECT_EQ(files->fileName(files->index(0, 0, shown)), QStringLiteral("readme.txt"));
}

TEST_F(SelectDirectoryDialogTest, WithoutAUsableStartFolderStartsAtTheCurrentFolder) {
    // No folder given, one that does not exist, and a path that names a regular file.
    for (const QString& start : {QString(), q("Missing"), q("Arc/readme.txt")}) {
        // Set anew for each round and different from the start folder tried, so the name shown can
        // only come from the current folder.
        QDir::setCurrent(q("Arc/Sub"));
        SelectDirectoryDialog dialog(nullptr, start);
        EXPECT_EQ(dialog.folderName(), q("Arc/Sub")) << start.toStdString();
    }
}

TEST_F(SelectDirectoryDialogTest, BrowsingChangesTheCurrentFolderForGood) {
    // The root differs from both Arc and Arc/Sub, so the final check cannot pass by the current
    // folder having stayed where it was.
    QDir::setCurrent(q(""));
    SelectDirectoryDialog dialog(nullptr, q("Arc"));
    auto* dirs = qobject_cast<QFileSystemModel*>(dialog.folderTree()->model());
    const auto chosen = runWith(dialog, [&] {
        // Selecting a row in the tree is the browsing itself: name box and current folder must
        // follow at once, before any button is pressed.
        dialog.folderTree()->setCurrentIndex(dirs->index(q("Arc/Sub")));
        EXPECT_EQ(dialog.folderName(), q("Arc/Sub"));
        EXPECT_EQ(QDir::currentPath(), q("Arc/Sub"));
        dialog.cancelButton()->click();
    });
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(QDir::currentPath(), q("Arc/Sub"));  // not restored
}

TEST_F(SelectDirectoryDialogTest, OkReturnsTheNameBoxTextAsShownOrTyped) {
    // An empty entry leaves the box untouched, so Arc comes back. The trailing slash of the second
    // is kept, and "Sub" is returned relative, just as typed. It counts as existing because the
    // dialog has made Arc the current folder.
    for (const QString& typed : {QString(), q("Arc") + "/", QStringLiteral("Sub")}) {
        SelectDirectoryDialog dialog(nullptr, q("Arc"));
        int questions = 0;
        // Counts the question and then answers No, so a dialog that asked needlessly would also
        // fail to accept.
        dialog.setConfirmCreate([&](QWidget*, const QString&) { return ++questions, false; });
        const QString expected = typed.isEmpty() ? q("Arc") : typed;
        const auto chosen = runWith(dialog, [&] {
            if (!typed.isEmpty())
                dialog.folderNameEdit()->setText(typed);
            dialog.okButton()->click();
        });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, expected);
        EXPECT_EQ(questions, 0);  // an existing folder (relative to the one shown) asks nothing
    }
}

TEST_F(SelectDirectoryDialogTest, MissingFolderIsCreatedWithItsParentsAfterYes) {
    SelectDirectoryDialog dialog(nullptr, q("Arc"));
    QStringList questions;
    dialog.setConfirmCreate([&](QWidget* parent, const QString& question) {
        EXPECT_EQ(parent, &dialog);
        questions << question;
        return true;
    });
    // None of the three levels exists yet, but the user is asked once for the whole path and not
    // once per level.
    const QString typed = q("New/Deeper/Archive");
    const auto chosen = runWith(dialog, [&] {
        dialog.folderNameEdit()->setText(typed);
        dialog.okButton()->click();
    });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, typed);
    EXPECT_EQ(questions,
              QStringList{QStringLiteral("The specified directory does not exist. Create it?")});
    EXPECT_TRUE(fs::is_directory(root_ / "New" / "Deeper" / "Archive"));
}

TEST_F(SelectDirectoryDialogTest, NoKeepsTheDialogOpenAndCreatesNothing) {
    SelectDirectoryDialog dialog(nullptr, q("Arc"));
    int questions = 0;
    dialog.setConfirmCreate([&](QWidget*, const QString&) { return ++questions, false; });
    const auto chosen = runWith(dialog, [&] {
        dialog.folderNameEdit()->setText(q("New"));
        // The click returns after the question was answered No, with the dialog still in its modal
        // loop. Only the cancel at the end lets choose() return.
        dialog.okButton()->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.helpButton()->click();  // the program has no help: nothing happens
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        dialog.cancelButton()->click();
    });
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(fs::exists(root_ / "New"));
}

TEST_F(SelectDirectoryDialogTest, FolderThatCannotBeCreatedIsReturnedSilently) {
    // Below a regular file no folder can be made, whoever runs the test.
    SelectDirectoryDialog dialog(nullptr, q("Arc"));
    dialog.setConfirmCreate([](QWidget*, const QString&) { return true; });
    // readme.txt is a file, so creating Inner below it fails even for a privileged user.
    const QString typed = q("Arc/readme.txt/Inner");
    const auto chosen = runWith(dialog, [&] {
        dialog.folderNameEdit()->setText(typed);
        dialog.okButton()->click();
    });
    ASSERT_TRUE(chosen.has_value());
    // The answer was Yes and the creation failed, yet the path comes back as if accepted. A
    // returned name is therefore no proof that the folder exists.
    EXPECT_EQ(*chosen, typed);
    EXPECT_FALSE(fs::exists(typed.toStdString()));
}

TEST_F(SelectDirectoryDialogTest, AcceptedNameWithoutAFolderPartRaisesUnableToCreateDirectory) {
    // Relative names count from the folder shown (the current folder): below a folder that
    // exists they are created, but a climb that ends at a bare name that does not exist finds
    // nowhere to create it.
    struct Case {
        QString typed;
        bool raises;
    };
    // "Missing/Archive" climbs to "Missing", a bare name that does not exist, and raises.
    // "Sub/Archive" climbs to "Sub", which exists in Arc, so Archive is made there. Blanks count
    // as a bare name as well.
    const std::vector<Case> cases = {
        {QString(), true},
        {QStringLiteral("   "), true},
        {QStringLiteral("Archive"), true},
        {QStringLiteral("Archive/"), true},
        {QStringLiteral("Missing/Archive"), true},
        {QStringLiteral("Sub/Archive"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        SelectDirectoryDialog dialog(nullptr, q("Arc"));
        dialog.setConfirmCreate([](QWidget*, const QString&) { return true; });
        std::optional<QString> chosen;
        try {
            // When the error is raised it leaves runWith, so `chosen` stays unset and the
            // expectation after the call is skipped.
            chosen = runWith(dialog, [&] {
                dialog.folderNameEdit()->setText(c.typed);
                dialog.okButton()->click();
            });
            EXPECT_FALSE(c.raises) << "no error raised";
        } catch (const kodrun::Error& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_STREQ(e.what(), "Unable to create directory");
        }
        if (!c.raises) {
            EXPECT_EQ(chosen, std::optional<QString>(c.typed));
        }
        // An empty name joined to Arc gives Arc itself, which exists, so the check would wrongly
        // report a created folder.
        if (!c.typed.isEmpty()) {
            EXPECT_EQ(fs::is_directory(root_ / "Arc" / c.typed.toStdString()), !c.raises);
        }
        // A failed creation must not leave the upper part of the path behind.
        EXPECT_FALSE(fs::exists(root_ / "Arc" / "Missing"));
    }
}

// The other tests replace the question through setConfirmCreate; this one runs the real box.
TEST_F(SelectDirectoryDialogTest, ConfirmBoxAsksWithYesAndNo) {
    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        QString caption;
        QString text;
        // Queued before the call because AskConfirmBox blocks until a button is pressed; the
        // callback runs in the box's event loop and presses the button under test.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(answer)->click();
        });
        const bool yes = SelectDirectoryDialog::AskConfirmBox(nullptr, QStringLiteral("Create?"));
        EXPECT_EQ(yes, answer == QMessageBox::Yes);
        EXPECT_EQ(caption, QStringLiteral("Confirm"));
        EXPECT_EQ(text, QStringLiteral("Create?"));
    }
}

}  // namespace
