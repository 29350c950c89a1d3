#include "controls/DBText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPalette>
#include <QScrollBar>
#include <QTextOption>

#include "controls/FieldLink.h"

namespace kodrun {

namespace {
constexpr int kSizeHintCharacters = 20;  // the width a layout offers the label by itself
}  // namespace

DBText::DBText(QWidget* parent)
    : QPlainTextEdit(parent), link_(new FieldLink(this, [this] { refresh(); })) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Reached by a click (to select and copy), never by Tab; Tab in it moves on.
    setFocusPolicy(Qt::ClickFocus);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(1);
    setWordWrap(false);
    applyPalette();
}

void DBText::setDataSource(DataSource* source, std::string fieldName) {
    link_->bind(source, std::move(fieldName));
}

void DBText::setWordWrap(bool on) {
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setWordWrapMode(on ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
}

QSize DBText::minimumSizeHint() const {
    return QSize(0, fontMetrics().height());
}

QSize DBText::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return QSize(kSizeHintCharacters * metrics.averageCharWidth(), 2 * metrics.height());
}

void DBText::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyPalette();
    }
}

void DBText::applyPalette() {
    // The background of a label: the colour of the window it sits on.
    QPalette pal = palette();
    const QColor window = pal.color(QPalette::Window);
    if (pal.color(QPalette::Base) != window) {
        pal.setColor(QPalette::Base, window);
        setPalette(pal);
    }
}

void DBText::refresh() {
    setPlainText(link_->currentText());
}

}  // namespace kodrun
