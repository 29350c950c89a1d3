// A small program for the kill tests: starts the main window offscreen on a program folder as
// the client does (FormCreate, the first tick), runs one connect run against the host given,
// and ends (the display platform comes from the environment, offscreen in the tests). Usage:
// kodrun_connect_run PROGRAM-FOLDER HOST. It writes "run" to stdout when the run starts and "done"
// when it has ended without an error; boxes go to stderr.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "exchange/UserSeam.h"
#include "ui/TForm1.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kodrun_connect_run PROGRAM-FOLDER HOST\n");
        return 2;
    }
    QApplication application(argc, argv);
    TForm1Setup setup;
    setup.programFolder = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    {
        TForm1 form(setup);
        form.runFormCreate();
        form.Timer1->stop();
        kodrun::RunGuarded([&] { form.Timer1Timer(); });
        form.EditNetComp->setText(QString::fromLocal8Bit(argv[2]));
        std::fputs("run\n", stdout);
        std::fflush(stdout);
        ok = kodrun::RunGuarded([&] { form.SpeedButton1Click(); });
    }
    if (ok) {
        std::fputs("done\n", stdout);
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
