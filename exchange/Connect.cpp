// The exchange with the application server: the connect button runs a whole refresh of the
// working copies (connect, fetch, save, disconnect), the refresh button fetches the catalogue
// anew after moving the working copies aside as backups, and the server name box is trimmed
// when the keyboard focus leaves it.
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "catalogue/CatalogueSets.h"
#include "engine/ClientDataSet.h"
#include "exchange/ExchangeRun.h"
#include "exchange/UserText.h"
#include "exchange/WaitPointer.h"
#include "exchange/WorkingCopies.h"
#include "os/TickCount.h"
#include "ui/TForm1.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/StringUtils.h"
#include "wire/SocketConnection.h"

namespace {

QString NoServerNameText() {
    return QStringLiteral(u"Не задано сетевое имя компьютера, где запущен сервер приложений");
}
constexpr int kConnectWaitMs = 5000;

// The socket connection behind the window's server link (a test may put another link in its
// place, which has no host to set and nothing to disconnect).
kodrun::SocketConnection* SocketOf(TForm1& form) {
    return dynamic_cast<kodrun::SocketConnection*>(&form.serverLink());
}

void Disconnect(TForm1& form) {
    if (kodrun::SocketConnection* socket = SocketOf(form)) {
        socket->disconnect();
    }
}

// The three sets, in the order topics, groups, functions.
void SetCatalogueActive(TForm1& form, bool active) {
    form.ClientDataSetTop->setActive(active);
    form.ClientDataSetObj->setActive(active);
    form.ClientDataSetFunc->setActive(active);
}

// Refresh off, hour-glass, disconnect, archive load on again, normal pointer.
void DisconnectRun(TForm1& form, kodrun::WaitPointer& wait) {
    form.SpeedButton4->setEnabled(false);
    wait.set(true);
    Disconnect(form);
    form.SpeedButton2->setEnabled(true);
    wait.set(false);
}

bool FileHasBytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

// Opens a set at the start of a connect run. A set whose working copy exists loads it from
// disk; when that copy cannot be loaded (damaged, or not a catalogue set), it counts as
// missing and the set fetches its records from the server instead, so that a damaged working
// copy cannot block the refresh that replaces it. The damaged file stays as it is; the
// refresh then keeps the backups from it.
void OpenForConnectRun(kodrun::ClientDataSet& set) {
    const std::string bound = set.fileName();
    if (bound.empty() || !FileHasBytes(bound)) {
        set.setActive(true);
        return;
    }
    try {
        set.setActive(true);
        return;
    } catch (const kodrun::Error&) {
        if (set.active()) {
            throw;
        }
    }
    set.setFileName(std::string());
    try {
        set.setActive(true);
    } catch (...) {
        set.setFileName(bound);
        throw;
    }
    set.setFileName(bound);
}

}  // namespace

void TForm1::SpeedButton1Click() {
    if (kodrun::ExchangeRun::InProgress(this)) {
        return;
    }
    kodrun::ExchangeRun run(this);
    kodrun::WaitPointer wait;

    SetCatalogueActive(*this, false);

    if (serverLink().connected()) {
        // A connection left over from an earlier run (or opened on demand): close it and go on
        // with the working copies.
        DisconnectRun(*this, wait);
        SetCatalogueActive(*this, true);
        FilterGroupsByTopic();
    } else if (EditNetComp->text().isEmpty()) {
        kodrun::User().showMessage(NoServerNameText());
        // The lists come back from the working copies rather than staying empty. A set without
        // one stays closed: opening it would go to a server, and none is named.
        for (kodrun::ClientDataSet* set :
             {ClientDataSetTop.get(), ClientDataSetObj.get(), ClientDataSetFunc.get()}) {
            if (!set->fileName().empty() && FileHasBytes(set->fileName())) {
                set->setActive(true);
            }
        }
        FilterGroupsByTopic();
    } else {
        SpeedButton2->setEnabled(false);
        wait.set(true);

        const std::string host = kodrun::ToCp1251(EditNetComp->text());
        if (kodrun::SocketConnection* socket = SocketOf(*this)) {
            socket->setHost(host);  // as typed: not trimmed
        }
        serverLink().connect();

        std::string trimmed;
        TrimCopy(host, trimmed);
        WriteIniStringChecked(settingsFile(), "CLIENT", "NetComp", trimmed);

        kodrun::User().processMessages();
        WaitForConnection(kConnectWaitMs);

        OpenForConnectRun(*ClientDataSetTop);
        OpenForConnectRun(*ClientDataSetObj);
        OpenForConnectRun(*ClientDataSetFunc);

        SpeedButton4->setEnabled(true);
        kodrun::User().processMessages();
        {
            kodrun::ExchangeRun::RefreshPress press(this);
            SpeedButton4Click();
        }
        kodrun::User().processMessages();

        // Each set saves the fresh data into its working copy and, still connected, resets its
        // provider.
        SetCatalogueActive(*this, false);

        DisconnectRun(*this, wait);

        SetCatalogueActive(*this, true);
        FilterGroupsByTopic();
        kodrun::User().processMessages();
        wait.set(false);
    }

    TN1->setTabText(0, serverLink().connected() ? QStringLiteral(u"Реальные данные")
                                                : QStringLiteral(u"Сохраненные данные"));
}

void TForm1::WaitForConnection(int TimeoutMs) {
    const std::uint32_t start = kodrun::GetTickCount32();
    for (;;) {
        const bool isConnected = serverLink().connected();
        const std::uint32_t elapsed = kodrun::GetTickCount32() - start;
        const bool timedOut = static_cast<std::int64_t>(elapsed) >= TimeoutMs;
        kodrun::User().processMessages();
        if (isConnected || timedOut) {
            return;
        }
    }
}

void TForm1::SpeedButton4Click() {
    if (kodrun::ExchangeRun::InProgress(this) && !kodrun::ExchangeRun::TakeRefreshPress(this)) {
        return;
    }
    kodrun::ExchangeRun run(this);

    ClientDataSetTop->setFileName(std::string());
    ClientDataSetObj->setFileName(std::string());
    ClientDataSetFunc->setFileName(std::string());

    const kodrun::WorkingCopies copies(ExeDir);
    kodrun::WorkingCopies::PerSet backedUp{};
    if (IsDriveWritable(ExeDir)) {
        backedUp = copies.moveAside();
    }

    try {
        SetCatalogueActive(*this, false);
        kodrun::User().processMessages();
        // Unbound and without an in-memory copy, each set fetches all its records.
        SetCatalogueActive(*this, true);
    } catch (...) {
        // The sets stay unbound, so that ending the program writes none of the fresh data over
        // the working copies; a handler that ran while messages were let through (a first
        // timer tick that came late) may have bound them again.
        ClientDataSetTop->setFileName(std::string());
        ClientDataSetObj->setFileName(std::string());
        ClientDataSetFunc->setFileName(std::string());
        // The working copies were moved aside: put them back, so that the next start opens the
        // catalogue as it was before the refresh.
        copies.putBack(backedUp);
        throw;
    }

    ClientDataSetTop->setFileName(copies.workingCopy(0));
    ClientDataSetObj->setFileName(copies.workingCopy(1));
    ClientDataSetFunc->setFileName(copies.workingCopy(2));
    FilterGroupsByTopic();
}

void TForm1::EditNetCompExit() {
    std::string trimmed;
    TrimCopy(kodrun::ToCp1251(EditNetComp->text()), trimmed);
    EditNetComp->setText(kodrun::FromCp1251(trimmed));
    if (trimmed.empty()) {
        kodrun::User().showMessage(NoServerNameText());
    }
}
