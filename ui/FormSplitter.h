/*
 * FormSplitter overrides createHandle, which QSplitter calls whenever it needs a handle, so its
 * handles are FormSplitterHandle objects that do their own painting.
 */
#pragma once
// The window's splitters: 3 pixels wide, navy.
#include <QSplitter>
#include <QSplitterHandle>

namespace kodrun {

class FormSplitterHandle : public QSplitterHandle {
    Q_OBJECT
  public:
    FormSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class FormSplitter : public QSplitter {
    Q_OBJECT
  public:
    FormSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace kodrun
