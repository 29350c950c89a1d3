#pragma once
// The folder-selection dialog, caption "Select Directory": a folder-name box, the folder tree,
// a greyed list of the files of the folder shown, and the buttons OK, Cancel and Help. It
// starts at the given folder (or the process's current folder) and makes every folder it
// shows the process's current folder, without restoring the previous one. The user may type
// the name of a folder that does not exist: OK then asks whether to create it (No leaves the
// dialog open) and creates it with all missing parent folders, failures being silent.
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QFileSystemModel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace kodrun {

class SelectDirectoryDialog : public QDialog {
    Q_OBJECT
  public:
    // Asks the user a Yes/No question about creating a missing folder; true for Yes.
    using ConfirmCreate = std::function<bool(QWidget* parent, const QString& question)>;

    SelectDirectoryDialog(QWidget* parent, const QString& startFolder);
    ~SelectDirectoryDialog() override;

    // The question box; by default a "Confirm" box with Yes and No.
    void setConfirmCreate(ConfirmCreate confirm);
    static bool AskConfirmBox(QWidget* parent, const QString& question);

    // Runs the dialog modally. Returns the text of the folder-name box on OK, nullopt on
    // Cancel. Raises kodrun::Error("Unable to create directory") when a name was accepted for
    // creation that is empty or has no folder part ("Archive"; "Missing/Archive" when
    // "Missing" does not exist either); nothing is created then.
    std::optional<QString> choose();
    // The same in one call, with the default question box.
    static std::optional<QString> Choose(QWidget* parent, const QString& startFolder);

    QString folderName() const;   // the folder-name box's text
    QString shownFolder() const;  // the folder shown as current (absolute, clean)

    QLineEdit* folderNameEdit() const { return folderEdit_; }
    QTreeView* folderTree() const { return tree_; }
    QListView* fileList() const { return files_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* helpButton() const { return help_; }

    void accept() override;  // the OK button

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showFolder(const QString& folder);  // tree, name box, file list, current folder
    void folderPicked(const QModelIndex& index);
    void revealCurrent();  // the folder shown, expanded and scrolled into view

    QFileSystemModel* dirModel_;
    QFileSystemModel* fileModel_;
    QLineEdit* folderEdit_;
    QTreeView* tree_;
    QListView* files_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* help_;
    ConfirmCreate confirm_;
    QString current_;         // the folder shown (and made the process's current folder)
    bool keepInView_ = true;  // until the user scrolls or clicks in the tree
};

}  // namespace kodrun
