// Qt's translation of its own dialogs: loaded for the regional formats when it is installed,
// while the program's own texts stay as they are.
#include "desktop/QtTranslation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <memory>

#include "desktop/QtUserSeam.h"
#include "desktop/SelectDirectoryDialog.h"
#include "tests/support/QtTempFolder.h"

namespace kodrun {
namespace {

// Takes the translation out again when the test ends, so other tests see Qt's own texts.
struct Installed {
    explicit Installed(QTranslator* t) : translator(t) {}
    ~Installed() {
        if (translator != nullptr) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    QTranslator* translator;
};

QString LabelText(const QFileDialog& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<no label>");
}

bool RussianIsInstalled() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_ru.qm"));
}

TEST(QtTranslation, RussianDesktopGetsRussianStandardDialogs) {
    ASSERT_TRUE(RussianIsInstalled()) << "install qt6-translations-l10n";
    const Installed russian(InstallQtTranslation(QLocale(QLocale::Russian, QLocale::Russia)));
    ASSERT_NE(russian.translator, nullptr);

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(LabelText(dialog, "lookInLabel"), QStringLiteral(u"Перейти к:"));
    EXPECT_EQ(LabelText(dialog, "fileNameLabel"), QStringLiteral(u"&Имя файла:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral(u"Отмена"));
}

TEST(QtTranslation, TheProgramsOwnBoxTextsStayAsGiven) {
    // Qt's Bulgarian translation calls its OK button "Добре"; the program's boxes say "OK".
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia),
                                  QLocale(QLocale::Bulgarian, QLocale::Bulgaria)}) {
        const Installed translation(InstallQtTranslation(locale));
        ASSERT_NE(translation.translator, nullptr) << locale.name().toStdString();
        SetApplicationTitle(QStringLiteral("Kodrun-client"));
        QtUserSeam seam;
        QStringList buttons;
        QString title;
        // The texts of the next box that comes up; then it is closed.
        auto readNextBox = [&] {
            buttons.clear();
            title.clear();
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr) {
                    return;
                }
                title = box->windowTitle();
                for (const QAbstractButton* button : box->buttons()) {
                    buttons << button->text();
                }
                buttons.sort();
                seam.dismissOpenBoxes();
            });
        };
        readNextBox();
        seam.showError(QStringLiteral(u"Не задано сетевое имя"));
        EXPECT_EQ(title, QStringLiteral("Kodrun-client"));
        EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")}) << locale.name().toStdString();
        // The folder dialog's question to create a folder.
        readNextBox();
        SelectDirectoryDialog::AskConfirmBox(nullptr, QStringLiteral("Create it?"));
        EXPECT_EQ(title, QStringLiteral("Confirm"));
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}))
            << locale.name().toStdString();
        SetApplicationTitle(QString());
    }
}

TEST(QtTranslation, NothingIsInstalledWithoutATranslation) {
    test::QtTempFolder empty("translations");
    EXPECT_EQ(InstallQtTranslation(QLocale(QLocale::Russian, QLocale::Russia), empty.path()),
              nullptr);
    // Qt has no translation of its own for Esperanto.
    EXPECT_EQ(InstallQtTranslation(QLocale(QLocale::Esperanto, QLocale::World)), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace kodrun
