/*
 * Paints a sunken frame with a raised one directly inside it, and reserves the same width as
 * contents margins so that child widgets in a layout stay off both.
 */
#include "ui/BevelPanel.h"

#include <qdrawutil.h>
#include <QPainter>

namespace kodrun {

BevelPanel::BevelPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
}

void BevelPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect outer = rect();
    qDrawShadePanel(&painter, outer, palette(), /*sunken=*/true, kBevelWidth);
    // A 100 x 50 panel leaves 98 x 48 here.
    const QRect inner = outer.adjusted(kBevelWidth, kBevelWidth, -kBevelWidth, -kBevelWidth);
    qDrawShadePanel(&painter, inner, palette(), /*sunken=*/false, kBevelWidth);
}

}  // namespace kodrun
