#pragma once
// Everything that talks to the user or the desktop goes through this one small interface:
// message boxes, the default error display, the save and folder dialogs, the clipboard,
// "let pending messages run" and the wait pointer. The program uses the desktop's one
// (desktop/QtUserSeam.h); tests install a scripted one, so no modal box ever blocks a test.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kodrun {

struct SaveDialogRequest {
    QString filter;  // "Текстовые файлы|*.txt|Все файлы|*.*" form: label|pattern|...
    QString defaultSuffix;  // added when the user types a name without extension ("txt")
    bool overwritePrompt = true;
    QString fileName;  // the name the dialog proposes, without a folder; empty: none
};

class UserSeam {
  public:
    virtual ~UserSeam() = default;
    // Plain message box: caption = the application title, no icon, one "OK", centred.
    virtual void showMessage(const QString& text) = 0;
    // The default error display: caption = the application title, error icon, one "OK"; the
    // text is shown as given (RunGuarded applies the full-stop rule).
    virtual void showError(const QString& text) = 0;
    // The save dialog; nullopt when cancelled.
    virtual std::optional<QString> saveFileName(QWidget* parent,
                                                const SaveDialogRequest& request) = 0;
    // The folder-selection dialog starting at `folder` (empty: the current folder); returns
    // the edit box's text on OK, nullopt on Cancel.
    virtual std::optional<QString> selectFolder(QWidget* parent, const QString& folder) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual void processMessages() = 0;       // let pending window messages run once
    virtual void setWaitCursor(bool on) = 0;  // hour-glass on / normal pointer
    // Closes every open message box or dialog as Cancel (used when the system asks the program
    // to end).
    virtual void dismissOpenBoxes() = 0;
};

UserSeam& User();                      // the installed seam, else the default one
void InstallUserSeam(UserSeam* seam);  // nullptr restores the default one
// The seam User() gives when none is installed: the program sets the desktop's at start-up.
// Until then boxes are written to stderr and dialogs answer "cancelled".
void SetDefaultUserSeam(UserSeam* seam);

// The application title: the default title (program file name without folder, cut at its first
// full stop, letters after the first in lower case) until SetApplicationTitle is called.
// SetApplicationTitle with a null QString restores the default title.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
QString DefaultTitleFromProgramName(const QString& programFileName);

// The error text as the default error display shows it: a full stop is added when the text
// is not empty and its last character's code is greater than that of the full stop.
QString WithFullStop(const QString& text);

// Runs a handler; an error it raises goes to the default error display and the loop goes on.
// Returns false when the handler raised.
bool RunGuarded(const std::function<void()>& handler);

// How many guarded handlers are running right now (nested ones count each), the default error
// display of a failed handler included. Zero between events of the message loop.
int RunningHandlers();

}  // namespace kodrun
