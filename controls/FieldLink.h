#pragma once
// The binding of one read-only control to one field of a data source: checks the field when
// bound, follows the source's data and current-record events (one refresh per event) and
// gives the current record's shown text in the regional formats of the owning control's locale
// (QWidget::locale(), inherited from its window; it refreshes when that changes). The owning
// control decides how to show it.
#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace kodrun {

class DataSource;

class FieldLink : public QObject {
    Q_OBJECT
  public:
    // `owner` is the bound control (its object name names it in a binding error); `refresh`
    // runs after every event of the source and after every binding.
    FieldLink(QObject* owner, std::function<void()> refresh);

    // Raises "<owner name>: Field '<name>' not found" when the set has no such field.
    void bind(DataSource* source, std::string fieldName);
    // The current record's shown value of the field; empty when unbound, closed or empty.
    QString currentText() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QObject* owner_;
    std::function<void()> refresh_;
    DataSource* source_ = nullptr;
    std::string fieldName_;
};

}  // namespace kodrun
