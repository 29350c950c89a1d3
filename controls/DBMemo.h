#pragma once
#include <QPlainTextEdit>
#include <string>

namespace kodrun {

class DataSource;
class FieldLink;

// A read-only multi-line plain-text pane showing a memo field of the current record. Every
// line break of the stored text (CR, LF or CR LF) is one line break in the pane.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit DBMemo(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, std::string fieldName);
    // The pane's text with CR LF between lines and no break added after the last line.
    std::string textCrLfCp1251() const;

  private:
    void refresh();
    FieldLink* link_;
};

}  // namespace kodrun
