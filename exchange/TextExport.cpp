// Taking the current function's text out of the program: to the clipboard or to a text file.
// Both act only while a real function is current (a positive CODE).
#include <QFile>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <cerrno>

#include "controls/DBMemo.h"
#include "engine/ClientDataSet.h"
#include "exchange/UserText.h"
#include "ui/TForm1.h"
#include "util/AtomicFile.h"
#include "util/Error.h"

namespace {

// A failure while the bytes reach the disk is a failed write; any other failure to put the
// file in place means the file could not be created.
bool IsWriteFailure(int code) {
    return code == ENOSPC || code == EDQUOT || code == EIO || code == EFBIG;
}

}  // namespace

void TForm1::SpeedButton6Click() {
    if (ClientDataSetFuncCODE->AsInteger() <= 0)
        return;
    FuncText->selectAll();
    // The characters as the pane holds them (a no-break space stays one), one line break
    // between lines.
    QString text = FuncText->textCursor().selection().toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
#ifdef _WIN32
    text.replace(u'\n', QStringLiteral("\r\n"));
#endif
    kodrun::User().setClipboardText(text);
    QTextCursor cursor = FuncText->textCursor();
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::Start);
    FuncText->setTextCursor(cursor);
}

void TForm1::SpeedButton5Click() {
    if (ClientDataSetFuncCODE->AsInteger() <= 0)
        return;
    const std::optional<QString> chosen = kodrun::User().saveFileName(this, SD1);
    if (!chosen)
        return;
    const std::string path = QFile::encodeName(*chosen).toStdString();
    const std::string shownPath = kodrun::ToCp1251(*chosen);
    const std::string bytes = FuncText->textCrLfCp1251();
    std::optional<kodrun::AtomicFileWriter> file;
    try {
        file.emplace(path);
    } catch (const kodrun::Error&) {
        throw kodrun::Error("Cannot create file " + shownPath);
    }
    try {
        file->write(bytes);
    } catch (const kodrun::Error&) {
        throw kodrun::Error("Stream write error");
    }
    try {
        file->commit();
    } catch (const kodrun::InOutError& e) {
        if (IsWriteFailure(e.code()))
            throw kodrun::Error("Stream write error");
        throw kodrun::Error("Cannot create file " + shownPath);
    }
}
