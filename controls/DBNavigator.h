#pragma once
#include <QWidget>

class QToolButton;

namespace kodrun {

class DataSource;

// The four movement buttons first, prior, next and last (object names "First", "Prior",
// "Next", "Last"); buttons are disabled where the move is impossible.
class DBNavigator : public QWidget {
    Q_OBJECT
  public:
    explicit DBNavigator(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }

  private:
    void updateButtons();
    DataSource* source_ = nullptr;
    QToolButton* first_;
    QToolButton* prior_;
    QToolButton* next_;
    QToolButton* last_;
};

}  // namespace kodrun
