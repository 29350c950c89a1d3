#include "desktop/QtUserSeam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include "desktop/SelectDirectoryDialog.h"
#include "desktop/WindowPlacement.h"

namespace kodrun {

void QtUserSeam::showBox(const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // The button's text is the box's own, whatever language Qt's standard buttons speak.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    // Qt places a box before it takes its final size; centre it once it is up.
    QTimer::singleShot(0, &box, [&box] { CentreOnScreen(&box); });
    box.exec();
}

void QtUserSeam::showMessage(const QString& text) {
    showBox(text, QMessageBox::NoIcon);
}

void QtUserSeam::showError(const QString& text) {
    showBox(text, QMessageBox::Critical);
}

QStringList QtUserSeam::NameFiltersFromPipeFilter(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
#ifndef _WIN32
            if (pattern == u"*.*") {
                pattern = QStringLiteral("*");
            }
#endif
            if (!pattern.isEmpty()) {
                patterns << pattern;
            }
        }
        if (patterns.isEmpty()) {
            patterns << QStringLiteral("*");
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}

std::optional<QString> QtUserSeam::saveFileName(QWidget* parent, const SaveDialogRequest& request) {
    QFileDialog dialog(parent);
    // Qt's own dialog: a window of this process that dismissOpenBoxes can close.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFiltersFromPipeFilter(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(files.first());
}

std::optional<QString> QtUserSeam::selectFolder(QWidget* parent, const QString& folder) {
    return SelectDirectoryDialog::Choose(parent, folder);
}

void QtUserSeam::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void QtUserSeam::processMessages() {
    QCoreApplication::processEvents();
}

void QtUserSeam::setWaitCursor(bool on) {
    // A state, like the screen's cursor property: setting it twice needs one reset.
    if (on == waitCursorOn_) {
        return;
    }
    waitCursorOn_ = on;
    if (on) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void QtUserSeam::dismissOpenBoxes() {
    // Innermost first: the modal stack's top, until no modal dialog is left. Then whatever
    // dialog is still on screen (a modeless one).
    for (int guard = 0; guard < 64; ++guard) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            break;
        }
        dialog->reject();
        if (QApplication::activeModalWidget() == dialog) {
            dialog->hide();  // refused to go: take it off the screen all the same
        }
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible()) {
            dialog->reject();
        }
    }
}

void UseQtUserSeam() {
    static QtUserSeam seam;
    SetDefaultUserSeam(&seam);
}

}  // namespace kodrun
