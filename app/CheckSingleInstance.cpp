#include "app/CheckSingleInstance.h"

#include <QApplication>
#include <QFile>
#include <string>

#include "app/TerminationSignals.h"
#include "desktop/InstanceMarker.h"
#include "exchange/UserSeam.h"
#include "os/ProgramFileName.h"

namespace {

// Shows a start-up message. Before the program has made its application object there is no
// GUI yet: one is made for the box and ends with it.
void ShowStartupMessage(const QString& text) {
    if (QCoreApplication::instance() != nullptr) {
        kodrun::User().showMessage(text);
        return;
    }
    static std::string programName = kodrun::ProgramFileNameBytes();
    static char* argv[] = {programName.data(), nullptr};
    static int argc = 1;
    QApplication boxApplication(argc, argv);
    // A request of the system to end (a logout) closes the box; the process still ends as a
    // second copy does, with status 0.
    TerminationSignals termination(nullptr);
    kodrun::User().showMessage(text);
}

}  // namespace

bool CheckSingleInstanceNamed(const QString& programFileName, bool ShowWarning) {
    const std::string marker = QFile::encodeName(programFileName).toStdString();
    switch (kodrun::CreateInstanceMarker(marker)) {
        case kodrun::InstanceMarkerResult::Created:
            return true;
        case kodrun::InstanceMarkerResult::Failed:
            if (ShowWarning) {
                ShowStartupMessage(QStringLiteral("Ошибка выделения памяти"));
            }
            return false;
        case kodrun::InstanceMarkerResult::AlreadyExists:
            if (ShowWarning) {
                ShowStartupMessage(QStringLiteral("Одна копия приложения : \"") + programFileName +
                                   QStringLiteral("\" - уже работает"));
            }
            return false;
    }
    return false;
}

bool CheckSingleInstance(bool ShowWarning) {
    return CheckSingleInstanceNamed(QFile::decodeName(kodrun::ProgramFileNameBytes().c_str()),
                                    ShowWarning);
}
