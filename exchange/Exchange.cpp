#include "exchange/Exchange.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueSets.h"
#include "engine/AppServerLink.h"
#include "engine/ClientDataSet.h"
#include "exchange/ExchangeWindow.h"
#include "exchange/UserFolderDialog.h"
#include "exchange/UserSeam.h"
#include "exchange/UserText.h"
#include "exchange/WaitPointer.h"
#include "os/Platform.h"
#include "os/TickCount.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/SelectFolder.h"
#include "util/StringUtils.h"

namespace kodrun {

namespace {

QString NoServerNameText() {
    return QStringLiteral(u"Не задано сетевое имя компьютера, где запущен сервер приложений");
}
constexpr int kConnectWaitMs = 5000;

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
void OpenForConnectRun(ClientDataSet& set) {
    const std::string bound = set.fileName();
    if (bound.empty() || !FileHasBytes(bound)) {
        set.setActive(true);
        return;
    }
    try {
        set.setActive(true);
        return;
    } catch (const Error&) {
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

std::string DefaultArchiveFolder(const Catalogue& catalogue) {
    return catalogue.programFolder() + "ARC" + kPathSep;
}

// A failure while the bytes reach the disk is a failed write; any other failure to put the
// file in place means the file could not be created.
bool IsWriteFailure(int code) {
    return code == ENOSPC || code == EDQUOT || code == EIO || code == EFBIG;
}

}  // namespace

Exchange::Exchange(Catalogue& catalogue, ExchangeWindow& window)
    : catalogue_(catalogue), window_(window) {}

// --- connect and refresh -----------------------------------------------------------------

// Refresh off, hour-glass, disconnect, archive load on again, normal pointer.
void Exchange::disconnectRun(WaitPointer& wait) {
    window_.setRefreshEnabled(false);
    wait.set(true);
    catalogue_.link().disconnect();
    window_.setArchiveLoadEnabled(true);
    wait.set(false);
}

void Exchange::connectClick() {
    if (catalogue_.exchangeInProgress()) {
        return;
    }
    Catalogue::Run run(catalogue_);
    WaitPointer wait;
    AppServerLink& link = catalogue_.link();

    catalogue_.setActive(false);

    if (link.connected()) {
        // A connection left over from an earlier run (or opened on demand): close it and go on
        // with the working copies.
        disconnectRun(wait);
        catalogue_.setActive(true);
        catalogue_.filterGroupsByTopic();
    } else if (window_.serverName().isEmpty()) {
        User().showMessage(NoServerNameText());
        // The lists come back from the working copies rather than staying empty. A set without
        // one stays closed: opening it would go to a server, and none is named.
        for (CatalogueSet s : kCatalogueSets) {
            ClientDataSet& set = catalogue_.set(s);
            if (!set.fileName().empty() && FileHasBytes(set.fileName())) {
                set.setActive(true);
            }
        }
        catalogue_.filterGroupsByTopic();
    } else {
        window_.setArchiveLoadEnabled(false);
        wait.set(true);

        const std::string host = ToCp1251(window_.serverName());
        link.setHost(host);  // as typed: not trimmed
        link.connect();

        std::string trimmed;
        TrimCopy(host, trimmed);
        WriteIniStringChecked(window_.settingsFile(), "CLIENT", "NetComp", trimmed);

        User().processMessages();
        waitForConnection(kConnectWaitMs);

        for (CatalogueSet s : kCatalogueSets) {
            OpenForConnectRun(catalogue_.set(s));
        }

        window_.setRefreshEnabled(true);
        User().processMessages();
        {
            Catalogue::RefreshPress press(catalogue_);
            window_.pressRefresh();
        }
        User().processMessages();

        // Each set saves the fresh data into its working copy and, still connected, resets its
        // provider.
        catalogue_.setActive(false);

        disconnectRun(wait);

        catalogue_.setActive(true);
        catalogue_.filterGroupsByTopic();
        User().processMessages();
        wait.set(false);
    }

    window_.setPageCaption(link.connected() ? QStringLiteral(u"Реальные данные")
                                            : QStringLiteral(u"Сохраненные данные"));
}

void Exchange::waitForConnection(int timeoutMs) {
    const std::uint32_t start = GetTickCount32();
    for (;;) {
        const bool isConnected = catalogue_.link().connected();
        const std::uint32_t elapsed = GetTickCount32() - start;
        const bool timedOut = static_cast<std::int64_t>(elapsed) >= timeoutMs;
        User().processMessages();
        if (isConnected || timedOut) {
            return;
        }
    }
}

void Exchange::refreshClick() {
    if (catalogue_.exchangeInProgress() && !catalogue_.takeRefreshPress()) {
        return;
    }
    Catalogue::Run run(catalogue_);

    catalogue_.unbind();

    const WorkingCopies copies = catalogue_.workingCopies();
    WorkingCopies::PerSet backedUp{};
    if (IsDriveWritable(catalogue_.programFolder())) {
        backedUp = copies.moveAside();
    }

    try {
        catalogue_.setActive(false);
        User().processMessages();
        // Unbound and without an in-memory copy, each set fetches all its records.
        catalogue_.setActive(true);
    } catch (...) {
        // The sets stay unbound, so that ending the program writes none of the fresh data over
        // the working copies; a handler that ran while messages were let through (a first
        // timer tick that came late) may have bound them again.
        catalogue_.unbind();
        // The working copies were moved aside: put them back, so that the next start opens the
        // catalogue as it was before the refresh.
        copies.putBack(backedUp);
        throw;
    }

    catalogue_.bindWorkingCopies();
    catalogue_.filterGroupsByTopic();
}

void Exchange::serverNameExit() {
    std::string trimmed;
    TrimCopy(ToCp1251(window_.serverName()), trimmed);
    window_.setServerName(FromCp1251(trimmed));
    if (trimmed.empty()) {
        User().showMessage(NoServerNameText());
    }
}

// --- archives ----------------------------------------------------------------------------

void Exchange::archiveSaveClick() {
    if (catalogue_.exchangeInProgress()) {
        return;
    }
    if (!catalogue_.allActive()) {
        User().showMessage(QStringLiteral(u"Не корректно открыты таблицы !"));
        return;
    }
    std::string Folder = DefaultArchiveFolder(catalogue_);
    if (!SelectFolder(Folder, UserFolderDialog(window_.dialogParent()))) {
        return;
    }
    // Each set is saved whole, whatever its filter; the sets stay open and bound.
    for (CatalogueSet s : kCatalogueSets) {
        catalogue_.set(s).SaveToFile(Folder + Schema(s).fileName);
    }
}

void Exchange::archiveLoadClick() {
    if (catalogue_.exchangeInProgress()) {
        return;
    }
    std::string Folder = DefaultArchiveFolder(catalogue_);
    if (!SelectFolder(Folder, UserFolderDialog(window_.dialogParent()))) {
        return;
    }
    bool complete = true;
    for (CatalogueSet s : kCatalogueSets) {
        const std::string path = Folder + Schema(s).fileName;
        if (!FileExists(path)) {
            User().showMessage(QStringLiteral(u"Error! Не найден файл : ") +
                               QFile::decodeName(QByteArray::fromStdString(path)));
            complete = false;
        }
    }
    if (!complete) {
        return;
    }
    // Loading closes each set first (a set bound to its working copy saves it then), reads the
    // archive file and opens the set again, still bound to its working copy: the archive
    // becomes the working copies when the sets are next closed.
    for (CatalogueSet s : kCatalogueSets) {
        catalogue_.set(s).LoadFromFile(Folder + Schema(s).fileName);
    }
    // A set that was closed reopens unlinked: link the lists once all three are loaded.
    catalogue_.filterGroupsByTopic();
}

// --- text export -------------------------------------------------------------------------

void Exchange::textToClipboardClick() {
    if (catalogue_.functionCode().AsInteger() <= 0)
        return;
    QString text = window_.takeFunctionTextForClipboard();
    text.replace(u'\n', QString::fromLatin1(os::kTextLineBreak));
    User().setClipboardText(text);
}

void Exchange::textToFileClick() {
    if (catalogue_.functionCode().AsInteger() <= 0)
        return;
    const std::optional<QString> chosen =
        User().saveFileName(window_.dialogParent(), window_.saveDialog());
    if (!chosen)
        return;
    const std::string path = QFile::encodeName(*chosen).toStdString();
    const std::string shownPath = ToCp1251(*chosen);
    const std::string bytes = window_.functionTextForFile();
    std::optional<AtomicFileWriter> file;
    try {
        file.emplace(path);
    } catch (const Error&) {
        throw Error("Cannot create file " + shownPath);
    }
    try {
        file->write(bytes);
    } catch (const Error&) {
        throw Error("Stream write error");
    }
    try {
        file->commit();
    } catch (const InOutError& e) {
        if (IsWriteFailure(e.code()))
            throw Error("Stream write error");
        throw Error("Cannot create file " + shownPath);
    }
}

}  // namespace kodrun
