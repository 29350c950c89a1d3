#include "ui/DataCaptionBox.h"

#include <QLayout>

namespace kodrun {

DataCaptionBox::DataCaptionBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

QSize DataCaptionBox::minimumSizeHint() const {
    // The group box would make room for the whole caption; the contents (with the frame and
    // the caption's height, which are the box's contents margins) are what it needs.
    const QSize withCaption = QGroupBox::minimumSizeHint();
    if (layout() == nullptr) {
        return QSize(0, withCaption.height());
    }
    return QSize(layout()->totalMinimumSize().width(), withCaption.height());
}

}  // namespace kodrun
