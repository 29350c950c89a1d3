#pragma once
// A group box whose caption comes from data (the current topic's name). Its minimum width is
// that of its contents, never that of its caption, so a long caption never widens the pane
// that holds the box; a caption wider than the box is cut at the box's edge.
#include <QGroupBox>

namespace kodrun {

class DataCaptionBox : public QGroupBox {
    Q_OBJECT
  public:
    DataCaptionBox(const QString& caption, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
};

}  // namespace kodrun
