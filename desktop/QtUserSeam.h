#pragma once
// The user seam on Qt Widgets: the one the program uses.
#include <QMessageBox>
#include <QStringList>

#include "exchange/UserSeam.h"

namespace kodrun {

class QtUserSeam : public UserSeam {
  public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    std::optional<QString> saveFileName(QWidget* parent, const SaveDialogRequest& request) override;
    std::optional<QString> selectFolder(QWidget* parent, const QString& folder) override;
    void setClipboardText(const QString& text) override;
    void processMessages() override;
    void setWaitCursor(bool on) override;
    void dismissOpenBoxes() override;

    // "label|pattern|label|pattern" with patterns separated by ';' becomes Qt's name filters
    // "label (pattern pattern)". "*.*" means every file, as it does on Windows (on Linux Qt
    // would match only names with a dot): it becomes "*" there.
    static QStringList NameFiltersFromPipeFilter(const QString& filter);

  private:
    static void showBox(const QString& text, QMessageBox::Icon icon);

    bool waitCursorOn_ = false;
};

// Makes the Qt seam the default one of User() (the program calls it first thing).
void UseQtUserSeam();

}  // namespace kodrun
