#pragma once
#include <QLabel>
#include <string>

namespace kodrun {

class DataSource;
class FieldLink;

// A read-only label showing one field of the current record as plain text.
class DBText : public QLabel {
    Q_OBJECT
  public:
    explicit DBText(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, std::string fieldName);

  private:
    void refresh();
    FieldLink* link_;
};

}  // namespace kodrun
