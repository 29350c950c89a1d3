#pragma once
#include <QPlainTextEdit>
#include <QSize>
#include <string>

namespace kodrun {

class DataSource;
class FieldLink;

// A read-only label showing one field of the current record as plain text. It looks like a
// label (no frame, the window's background), and its text can be selected with the mouse and
// copied (context menu or Ctrl+C). With word wrap on it breaks lines at word boundaries and,
// where a word is wider than the label, inside the word; its minimum size never depends on the
// text, so a long value never widens the pane that holds it (a text taller than the label
// scrolls).
class DBText : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit DBText(QWidget* parent = nullptr);
    void setDataSource(DataSource* source, std::string fieldName);

    // The shown text, exactly as the field gives it.
    QString text() const { return toPlainText(); }
    bool wordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void setWordWrap(bool on);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void applyPalette();
    FieldLink* link_;
};

}  // namespace kodrun
