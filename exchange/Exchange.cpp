#include "exchange/Exchange.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueSets.h"
#include "engine/AppServerLink.h"
#include "engine/ClientDataSet.h"
#include "exchange/ExchangeWindow.h"
#include "exchange/TextFileName.h"
#include "exchange/UserFolderDialog.h"
#include "exchange/UserSeam.h"
#include "exchange/UserText.h"
#include "exchange/WaitPointer.h"
#include "os/Env.h"
#include "os/Platform.h"
#include "os/TickCount.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/FileGroupCommit.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/SelectFolder.h"
#include "util/StringUtils.h"
#include "wire/WireProtocol.h"

namespace kodrun {

namespace {

QString NoServerNameText() {
    return QStringLiteral(u"Не задано сетевое имя компьютера, где запущен сервер приложений");
}
constexpr int kConnectWaitMs = 5000;
// A fetch that ends sooner shows no progress.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);

bool FileHasBytes(const std::string& path) {
    os::FileInfo info;
    return os::Env::Default().stat(path, true, info) == 0 && info.kind == os::FileKind::Regular &&
           info.size > 0;
}

// Opens a set at the start of a connect run. A set whose working copy exists loads it from
// disk; when that copy cannot be loaded (damaged, or not this set's file), it counts as
// missing and the set fetches its records from the server instead, so that a damaged working
// copy cannot block the refresh that replaces it. The damaged file stays as it is; the
// refresh then keeps the backups from it.
void OpenForConnectRun(ClientDataSet& set, CatalogueSet which) {
    const std::string bound = set.fileName();
    if (bound.empty() || !FileHasBytes(bound)) {
        set.setActive(true);
        return;
    }
    SetFile file = ReadSetFile(bound, which);
    if (file.usable) {
        set.LoadFromPacket(std::move(file.packet));
        return;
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

// Makes the freshly fetched sets the working copies, and the working copies as they were the
// backups, as one generation: every file is staged beside its target first and all of them
// replace their targets together, so a failure (a full disk, say) or a kill at any instant
// leaves the working copies and the backups of one generation. The backups are replaced only
// when all three working copies pass their check (WorkingCopies::backupsTakeWorkingCopies).
void CommitFreshCatalogue(const Catalogue& catalogue) {
    const WorkingCopies copies = catalogue.workingCopies();
    FileGroupCommit group(copies.folder());
    if (copies.backupsTakeWorkingCopies()) {
        for (std::size_t set = 0; set < WorkingCopies::kSets; ++set)
            group.stageCopy(WorkingCopies::BackupName(set), copies.workingCopy(set));
        for (std::size_t set = 0; set < WorkingCopies::kSets; ++set)
            group.stageCopy(WorkingCopies::LastInfoName(set), copies.workingCopy(set));
    }
    for (std::size_t set = 0; set < WorkingCopies::kSets; ++set) {
        const ClientDataSet& fresh = catalogue.set(kCatalogueSets[set]);
        group.stage(WorkingCopies::WorkingCopyName(set),
                    [&fresh](const FileGroupCommit::Sink& sink) { fresh.SaveToSink(sink); });
    }
    group.commit();
}

std::string DefaultArchiveFolder(const Catalogue& catalogue) {
    return catalogue.programFolder() + "ARC" + kPathSep;
}

// The files of an archive.
std::vector<std::string> ArchiveNames() {
    std::vector<std::string> names;
    for (CatalogueSet s : kCatalogueSets)
        names.push_back(Schema(s).fileName);
    return names;
}

// A failure while the bytes reach the disk is a failed write; any other failure to put the
// file in place means the file could not be created.
bool IsWriteFailure(int code) {
    return code == ENOSPC || code == EDQUOT || code == EIO || code == EFBIG;
}

}  // namespace

Exchange::Exchange(Catalogue& catalogue, ExchangeWindow& window)
    : catalogue_(catalogue), window_(window) {
    catalogue_.link().setWaitHook([this](const LinkProgress& p) { waitingForLink(p); });
}

Exchange::~Exchange() {
    catalogue_.link().setWaitHook(nullptr);
}

// --- waiting for the link ----------------------------------------------------------------

void Exchange::waitingForLink(const LinkProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    if (progress.request != fetchRequest_) {
        fetchRequest_ = progress.request;
        fetchStart_ = now;
    }
    // Once shown in a run, the bar follows each set's fetch from its start.
    if (progress.total > 0 && (progressShown_ || now - fetchStart_ >= kProgressDelay)) {
        progressShown_ = true;
        window_.showFetchProgress(progress.received, progress.total);
    }
    // A cancel that came between two requests ends the next one.
    if (cancelRequested_)
        catalogue_.link().cancel();
    User().processMessages();
}

void Exchange::endFetchProgress() {
    if (progressShown_)
        window_.hideFetchProgress();
    progressShown_ = false;
}

void Exchange::cancelFetch(bool quietly) {
    if (!catalogue_.exchangeInProgress() || !fetchPhase_)
        return;
    cancelRequested_ = true;
    quietCancel_ = quietCancel_ || quietly;
    catalogue_.link().cancel();
}

// The run was cancelled: the connection is closed and the sets come back from the working
// copies, which the run has left as they were. A set without one stays closed (opening it
// would go to the server).
void Exchange::reopenAfterCancel() {
    catalogue_.unbind();
    catalogue_.setActive(false);
    catalogue_.link().disconnect();
    catalogue_.bindWorkingCopies();
    for (CatalogueSet s : kCatalogueSets) {
        ClientDataSet& set = catalogue_.set(s);
        if (!set.fileName().empty() && FileHasBytes(set.fileName()))
            set.setActive(true);
    }
    catalogue_.filterGroupsByTopic();
    window_.setRefreshEnabled(false);
    window_.setArchiveLoadEnabled(true);
}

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
        cancelRequested_ = false;
        quietCancel_ = false;
        fetchPhase_ = true;
        try {
            connectAndRefresh(wait);
        } catch (...) {
            fetchPhase_ = false;
            endFetchProgress();
            if (!cancelRequested_)
                throw;
            cancelRequested_ = false;
            reopenAfterCancel();
            if (!quietCancel_)
                throw;
        }
        fetchPhase_ = false;
        endFetchProgress();
    }

    window_.setPageCaption(link.connected() ? QStringLiteral(u"Реальные данные")
                                            : QStringLiteral(u"Сохраненные данные"));
}

// Steps of a connect run from the connect to the end.
void Exchange::connectAndRefresh(WaitPointer& wait) {
    AppServerLink& link = catalogue_.link();
    const std::string host = ToCp1251(window_.serverName());
    link.setHost(host);  // as typed: not trimmed
    link.connect();

    std::string trimmed;
    TrimCopy(host, trimmed);
    WriteIniStringChecked(window_.settingsFile(), "CLIENT", "NetComp", trimmed);

    User().processMessages();
    waitForConnection(kConnectWaitMs);

    for (CatalogueSet s : kCatalogueSets) {
        OpenForConnectRun(catalogue_.set(s), s);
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

    // What the functions were before the run, for the comparison after the commit.
    const bool hadFunctions = catalogue_.functions().active();
    const FunctionsSnapshot before =
        hadFunctions ? FunctionsSnapshot(catalogue_.functions().packet()) : FunctionsSnapshot();

    // Unbound, nothing below writes into the working copies but the commit.
    catalogue_.unbind();
    try {
        catalogue_.setActive(false);
        User().processMessages();
        // Unbound and without an in-memory copy, each set fetches all its records.
        catalogue_.setActive(true);
        endFetchProgress();
        // All three are complete: they and the backups replace the files together. On a drive
        // that cannot be written no backups are made and the old working copies stay until the
        // sets are next closed.
        // A cancel that came as the last fetch ended still ends the run, before the commit.
        if (cancelRequested_) {
            catalogue_.link().disconnect();
            throw Error(wire::kErrorReadingFromSocket);
        }
        if (IsDriveWritable(catalogue_.programFolder()))
            CommitFreshCatalogue(catalogue_);
        fetchPhase_ = false;
    } catch (...) {
        endFetchProgress();
        // The sets stay unbound, so that ending the program writes none of the fresh data over
        // the working copies, which are as they were; a handler that ran while messages were
        // let through (a first timer tick that came late) may have bound them again.
        catalogue_.unbind();
        throw;
    }

    catalogue_.bindWorkingCopies();
    catalogue_.filterGroupsByTopic();
    catalogue_.setRefreshChanges(CompareFunctions(before, catalogue_.functions().packet()),
                                 hadFunctions);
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
    // Each set is saved whole, whatever its filter; the sets stay open and bound. The three
    // files replace an older archive together, or not at all.
    CompletePendingCommit(Folder, ArchiveNames());
    FileGroupCommit group(Folder);
    for (CatalogueSet s : kCatalogueSets) {
        const ClientDataSet& set = catalogue_.set(s);
        group.stage(Schema(s).fileName,
                    [&set](const FileGroupCommit::Sink& sink) { set.SaveToSink(sink); });
    }
    group.commit();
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
    // A save of this archive that a kill interrupted is carried out first. Then all three
    // files are read and checked as their sets before any set changes: one that cannot be
    // read, is damaged or is another set's file loads nothing.
    CompletePendingCommit(Folder, ArchiveNames());
    std::vector<Packet> packets;
    for (CatalogueSet s : kCatalogueSets) {
        const std::string path = Folder + Schema(s).fileName;
        Packet packet;
        try {
            packet = ReadPacketFile(path);
        } catch (const PacketError& e) {
            throw PacketError(Schema(s).componentName + ": " + e.what());
        }
        if (packet.empty())
            throw Error(Schema(s).componentName + ": Missing data provider or data packet");
        const std::string error = SetFieldsError(packet, s);
        if (!error.empty())
            throw Error(error);
        packets.push_back(std::move(packet));
    }
    // Loading closes each set first (a set bound to its working copy saves it then) and opens
    // it again on the archive's packet, still bound to its working copy: the archive becomes
    // the working copies when the sets are next closed.
    for (CatalogueSet s : kCatalogueSets) {
        catalogue_.set(s).LoadFromPacket(std::move(packets[static_cast<std::size_t>(s)]));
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
    SaveDialogRequest request = window_.saveDialog();
    request.fileName = ProposedTextFileName(FromCp1251(catalogue_.functionName().AsString()));
    const std::optional<QString> chosen = User().saveFileName(window_.dialogParent(), request);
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
