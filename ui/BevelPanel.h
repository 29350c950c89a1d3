#pragma once
// A panel with two one-pixel bevels: a lowered outer one and a raised inner one, so the panel
// looks set into the dialog with a raised face.
#include <QFrame>

namespace kodrun {

class BevelPanel : public QFrame {
    Q_OBJECT
  public:
    explicit BevelPanel(QWidget* parent = nullptr);

    static constexpr int kBevelWidth = 1;
    // Outer plus inner bevel: the width of the border round the client area.
    static constexpr int kBorderWidth = 2 * kBevelWidth;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kodrun
