#pragma once
#include <QLineEdit>
#include <string>

namespace kodrun {

class DataSource;
class FieldLink;

// A read-only single-line box showing one field of the current record (silver background).
class DBEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit DBEdit(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, std::string fieldName);

  private:
    void refresh();
    FieldLink* link_;
};

}  // namespace kodrun
