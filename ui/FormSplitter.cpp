/*
 * Gives a splitter a handle of fixed width that paints itself in one flat colour, in place of the
 * style's own look.
 */
#include "ui/FormSplitter.h"

#include <QPainter>

namespace kodrun {

namespace {
constexpr int kSplitterWidth = 3;
const QColor kSplitterColour(0, 0, 128);  // navy
}  // namespace

FormSplitterHandle::FormSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {}

void FormSplitterHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kSplitterColour);
}

FormSplitter::FormSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setHandleWidth(kSplitterWidth);
    // Dragging a handle stops at a pane's minimum size instead of hiding the pane.
    setChildrenCollapsible(false);
}

QSplitterHandle* FormSplitter::createHandle() {
    return new FormSplitterHandle(orientation(), this);
}

}  // namespace kodrun
