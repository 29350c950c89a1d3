// The Qt user seam on the offscreen platform: the boxes and dialogs it opens are inspected
// from a timer while they run, then closed through dismissOpenBoxes, as the system's request
// to end the program does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include "tests/support/QtTempFolder.h"

#include "desktop/QtUserSeam.h"
#include "desktop/SelectDirectoryDialog.h"

namespace kodrun {
namespace {

// Runs `inspect` on the modal widget as soon as one is up (polling, as the box comes up only
// inside the call under test), then dismisses every open box.
void WhenModalIsUp(const std::function<void(QWidget*)>& inspect, QtUserSeam& seam) {
    // The timer has no parent and outlives this call, so the lambda holds copies of `poll` and
    // `inspect`. Only `seam` is taken by reference and must still exist when the tick that finds a
    // modal comes. That tick hands the timer to deleteLater.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect, &seam] {
        // Ticks that come before the call under test has opened its box see no modal widget, or
        // one not yet visible, and leave the timer running for the next try.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        // Stopped before `inspect` runs, so that no later tick can inspect and dismiss a second
        // time, even if events are processed meanwhile.
        poll->stop();
        poll->deleteLater();
        inspect(modal);
        // An ASSERT that fails inside `inspect` returns from that callback alone, so this line is
        // still reached and the blocked call under test can return.
        seam.dismissOpenBoxes();
    });
    poll->start();
}

// `error` selects showError over showMessage in the loop below; `icon` is what the box must then
// carry.
struct BoxCase {
    bool error;
    QMessageBox::Icon icon;
};

// The application title is shared by the whole process, so the test sets it first and clears it at
// the end for the tests that follow.
TEST(QtUserSeam, BoxesHaveTheTitleOneOkAndPlainText) {
    SetApplicationTitle(QStringLiteral("Kodrun-client"));
    QtUserSeam seam;
    // Tags, an ampersand and quotes: with Qt's automatic format detection the tags would make this
    // rich text and the word would come out bold, without its tags.
    const QString text = QStringLiteral("<b>Сервер</b> & \"нет\"");
    for (const BoxCase c :
         {BoxCase{false, QMessageBox::NoIcon}, BoxCase{true, QMessageBox::Critical}}) {
        // Stays false if the call returns without having shown a message box. The expectations in
        // the callback would then never run, and this flag is what makes the test fail.
        bool inspected = false;
        WhenModalIsUp(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                inspected = true;
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Kodrun-client"));
                EXPECT_EQ(box->icon(), c.icon);
                EXPECT_EQ(box->text(), text);
                EXPECT_EQ(box->textFormat(), Qt::PlainText);
                const QList<QAbstractButton*> buttons = box->buttons();
                ASSERT_EQ(buttons.size(), 1);
                EXPECT_EQ(buttons.front()->text(), QStringLiteral("OK"));
                EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
                // The text is shown as it is: no markup is interpreted.
                bool shownLiterally = false;
                // The box's own properties do not prove what is painted, so its child labels are
                // searched as well. The box may own other labels, therefore one that matches both
                // in text and in format is enough.
                for (const QLabel* label : box->findChildren<QLabel*>()) {
                    shownLiterally |= label->text() == text && label->textFormat() == Qt::PlainText;
                }
                EXPECT_TRUE(shownLiterally);
            },
            seam);
        // Either call blocks in the box's own event loop; the polling timer fires there, inspects
        // the box and ends it.
        if (c.error) {
            seam.showError(text);
        } else {
            seam.showMessage(text);
        }
        EXPECT_TRUE(inspected);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    SetApplicationTitle(QString());
}

// The filter is a row of label|patterns pairs. "Data|*.cds;*.xml" is one pair and gives "Data
// (*.cds *.xml)", semicolons turning into blanks. The pattern *.* becomes *, since in Qt *.* would
// ask for a dot in the name. An empty pattern also becomes *, while a label with no bar after it
// forms no pair and is dropped.
TEST(QtUserSeam, PipeFilterBecomesQtNameFilters) {
    struct Case {
        QString filter;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral("Текстовые файлы|*.txt|Все файлы|*.*"),
         {QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("Все файлы (*)")}},
        {QStringLiteral("Data|*.cds;*.xml"), {QStringLiteral("Data (*.cds *.xml)")}},
        {QStringLiteral("Odd|"), {QStringLiteral("Odd (*)")}},
        {QStringLiteral("Dangling label"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtUserSeam::NameFiltersFromPipeFilter(c.filter), c.expected)
            << c.filter.toStdString();
    }
}

TEST(QtUserSeam, SaveDialogTakesTheRequestAndCancelGivesNothing) {
    QtUserSeam seam;
    SaveDialogRequest request;
    request.filter = QStringLiteral("Текстовые файлы|*.txt|Все файлы|*.*");
    request.defaultSuffix = QStringLiteral("txt");
    request.overwritePrompt = true;
    bool inspected = false;
    WhenModalIsUp(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            inspected = true;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));
            // The Qt option is the negative of the request's field: overwritePrompt set to true
            // must leave DontConfirmOverwrite off.
            EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("Текстовые файлы (*.txt)"),
                                                          QStringLiteral("Все файлы (*)")}));
        },
        seam);
    // Blocks until the timer dismisses the dialog, which counts as a cancel: the result is
    // nullopt, not an empty name.
    EXPECT_EQ(seam.saveFileName(nullptr, request), std::nullopt);
    EXPECT_TRUE(inspected);
}

TEST(QtUserSeam, SaveDialogAddsTheDefaultSuffix) {
    QtUserSeam seam;
    test::QtTempFolder folder("seam");
    ASSERT_TRUE(folder.isValid());
    SaveDialogRequest request{QStringLiteral("Текстовые файлы|*.txt"), QStringLiteral("txt"), true,
                              QString()};
    // WhenModalIsUp would dismiss the dialog after inspecting it, which is a cancel. This test
    // needs an accepted dialog, so it polls by itself.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &folder] {
        // The cast of a null pointer is null too, so the one check below covers both no modal
        // widget and one of another type.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        dialog->setDirectory(folder.path());
        // Typed without an extension, so the .txt of the expected result can come only from the
        // request's default suffix.
        dialog->selectFile(QStringLiteral("routine"));
        // QFileDialog declares accept() protected while QDialog has it public. The call through
        // the base is allowed and, being virtual, still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    });
    poll->start();
    EXPECT_EQ(seam.saveFileName(nullptr, request), folder.filePath(QStringLiteral("routine.txt")));
}

// No file is selected here, so the accepted name must be the one in the request. It already ends
// in .txt, and the suffix must not be added again.
TEST(QtUserSeam, SaveDialogProposesTheRequestedName) {
    QtUserSeam seam;
    test::QtTempFolder folder("seam");
    SaveDialogRequest request{QStringLiteral("Текстовые файлы|*.txt"), QStringLiteral("txt"), true,
                              QStringLiteral(u"НайтиСлово.txt")};
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        // Only the folder is changed, to keep the result inside the temporary one; the proposed
        // name has to survive the change.
        dialog->setDirectory(folder.path());
        static_cast<QDialog*>(dialog)->accept();  // the user presses Save at once
    });
    poll->start();
    EXPECT_EQ(seam.saveFileName(nullptr, request),
              folder.filePath(QStringLiteral(u"НайтиСлово.txt")));
}

TEST(QtUserSeam, FolderDialogStartsAtTheFolderAndCancelGivesNothing) {
    QtUserSeam seam;
    test::QtTempFolder folder("seam");
    ASSERT_TRUE(folder.isValid());
    // The current folder belongs to the whole process, so it is kept here and put back for the
    // later tests.
    const QString previousCurrent = QDir::currentPath();
    bool inspected = false;
    WhenModalIsUp(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<SelectDirectoryDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            inspected = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Directory"));
            // Compared as QDir objects, so that a different spelling of the same folder, such as a
            // trailing separator, does not count as a difference.
            EXPECT_EQ(QDir(dialog->shownFolder()), QDir(folder.path()));
        },
        seam);
    EXPECT_EQ(seam.selectFolder(nullptr, folder.path()), std::nullopt);
    EXPECT_TRUE(inspected);
    QDir::setCurrent(previousCurrent);  // the dialog makes the folder it shows current
}

// The tick opens the inner box from within the outer box's event loop, and the single shot then
// fires in the inner one's loop. One dismissOpenBoxes call must end both: showError returns first,
// the tick finishes, and only then can showMessage return.
TEST(QtUserSeam, DismissClosesNestedBoxesInnermostFirst) {
    QtUserSeam seam;
    std::vector<QString> returned;
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seam, &returned] {
        if (QApplication::activeModalWidget() == nullptr) {
            return;
        }
        // The inner box runs an event loop of its own; a timer still active would tick there and
        // open one box after another.
        poll->stop();
        poll->deleteLater();
        // A second box over the first one, closed together with it.
        QTimer::singleShot(20, [&seam] { seam.dismissOpenBoxes(); });
        seam.showError(QStringLiteral("inner"));
        returned.push_back(QStringLiteral("inner"));
    });
    poll->start();
    seam.showMessage(QStringLiteral("outer"));
    returned.push_back(QStringLiteral("outer"));
    EXPECT_EQ(returned, (std::vector<QString>{"inner", "outer"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Qt keeps override cursors on a stack, where two pushes need two pops. The seam must push once
// however often it is told true, so a single false clears the cursor.
TEST(QtUserSeam, WaitCursorIsAStateNotAStack) {
    QtUserSeam seam;
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    seam.setWaitCursor(true);
    seam.setWaitCursor(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    seam.setWaitCursor(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    seam.setWaitCursor(false);  // one too many: nothing of anybody else's is taken off
    // Set by other code than the seam. A false without a wait cursor of the seam's own must not
    // pop it.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    seam.setWaitCursor(false);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    QGuiApplication::restoreOverrideCursor();
}

TEST(QtUserSeam, ClipboardGetsTheText) {
    QtUserSeam seam;
    const QString text = QStringLiteral("Процедура Тест()\nКонецПроцедуры");
    seam.setClipboardText(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST(QtUserSeam, ProcessMessagesRunsPendingEvents) {
    QtUserSeam seam;
    bool ran = false;
    // A zero timer fires only when events are processed, so `ran` can turn true only inside
    // processMessages.
    QTimer::singleShot(0, [&ran] { ran = true; });
    seam.processMessages();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kodrun
