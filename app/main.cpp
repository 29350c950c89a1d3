// The program's entry point: the single-instance guard, then the two windows and the message
// loop.
#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstring>

#include "app/CheckSingleInstance.h"
#include "app/TerminationSignals.h"
#include "desktop/QtTranslation.h"
#include "desktop/QtUserSeam.h"
#include "desktop/WindowPlacement.h"
#include "exchange/UserSeam.h"
#include "ui/TAboutBox.h"
#include "ui/TForm1.h"

int main(int argc, char* argv[]) {
    // The program's one option: the name and version, before anything else runs (no instance
    // marker, no file, no display).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("Dezezivav (Kodrun-client) " KODRUN_VERSION "\n", stdout);
        return 0;
    }

    // A request of the system to end that comes before the program can take it waits for it.
    TerminationSignals::HoldUntilInstalled();
    kodrun::UseQtUserSeam();

    // A second copy warns and ends: no window, no settings file touched.
    if (!CheckSingleInstance(true)) {
        return 0;
    }

    QApplication application(argc, argv);
    kodrun::SetApplicationTitle(QStringLiteral("Kodrun-client"));
    // The standard dialogs speak the user's language when Qt has a translation for it.
    kodrun::InstallQtTranslation(QLocale::system());

    // The system's request to end runs the window's close path, never abandoned.
    TerminationSignals termination(
        [] {
            if (Form1 != nullptr) {
                Form1->closeBySystem();
            }
        },
        [] {
            if (Form1 != nullptr) {
                Form1->cancelExchangeQuietly();
            }
        });

    // The first window created is the main window: closing it ends the message loop. Its
    // creation handler runs inside the error guard, before the about box exists.
    if (!kodrun::RunGuarded([] { Form1 = new TForm1(); })) {
        return 1;
    }
    QPointer<TForm1> mainWindow = Form1;
    Form1->runFormCreate();

    AboutBox = new TAboutBox();  // hidden until the about button shows it

    kodrun::CentreOnScreen(Form1);
    Form1->show();
    application.exec();

    // Destroying the window closes the record sets, which save their working copies.
    delete mainWindow.data();
    Form1 = nullptr;
    delete AboutBox;
    AboutBox = nullptr;
    return 0;
}
