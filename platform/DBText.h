#pragma once
#include <QLabel>
#include <string>

namespace kodrun {

class DataSource;

// A read-only label showing one field of the current record as plain text.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, std::string fieldName);

private:
    void refresh();
    DataSource* source_ = nullptr;
    std::string fieldName_;
};

}  // namespace kodrun
