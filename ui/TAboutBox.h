#pragma once
// The about box: program name with a shadowed title, version, the author's details and a
// short description of the program family. Created hidden at start-up, shown modally by the
// main window's about button.
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kodrun {
class BevelPanel;
}

class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Replaces the text of the Version label (its design text until the first showing).
    void setVersionText(const QString& text);

    kodrun::BevelPanel* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OKButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

extern TAboutBox* AboutBox;
