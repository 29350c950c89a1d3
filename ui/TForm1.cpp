// The main window's life cycle: creation, the first timer tick, the close, the settings file,
// the wiring of events to handlers, and the about box.
#include "ui/TForm1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <cstdio>
#include <exception>

#include "catalogue/CatalogueSets.h"
#include "controls/DataControls.h"
#include "desktop/RegionalFormats.h"
#include "engine/ClientDataSet.h"
#include "exchange/Exchange.h"
#include "exchange/UserText.h"
#include "ui/AuthorInfo.h"
#include "ui/ExchangeKeys.h"
#include "ui/TAboutBox.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/StringUtils.h"
#include "wire/SocketConnection.h"

// Runs the main window from construction to program end. The constructor builds the parts and
// connects the signals; FormCreate then sets ExeDir, writes the settings and starts Timer1, whose
// first tick opens the record sets. Handlers go through runHandler, which guards against their
// errors and afterwards does what was put off while they ran: the report of a lost server and a
// delayed close. Closing leads through closeEvent to closeSetsAtProgramEnd, where programEnded_
// turns repeated calls into no-ops. FormCreate must come before any use of settingsFile, whose
// path starts with ExeDir.
std::string ExeDir;
TForm1* Form1 = nullptr;

namespace {

constexpr const char* kSettingsFileName = "Dezezivav.ini";
constexpr int kTimerIntervalAfterTick = 1000;

QString ErrorText(const std::exception& e) {
    return kodrun::FromErrorBytes(e.what());
}

void ReportToStderr(const QString& text) {
    // The encoded bytes need a named variable, because constData points into them until the print
    // is done.
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "Dezezivav: %s\n", bytes.constData());
    std::fflush(stderr);
}

// The program folder as file-system bytes with one trailing separator.
std::string FolderBytes(const QString& folder) {
    std::string bytes = QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString();
    // Callers append file names directly, so the separator must be there exactly once: "/opt/app"
    // becomes "/opt/app/", while "/" stays as it is.
    if (bytes.empty() || bytes.back() != kPathSep)
        bytes.push_back(kPathSep);
    return bytes;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(TForm1Setup{}, parent) {}

TForm1::TForm1(const TForm1Setup& setup, QWidget* parent)
    : QWidget(parent),
      programFolder_(setup.programFolder),
      serverLink_(setup.serverLink),
      locale_(setup.locale) {
    // The controls show values in the window's regional formats (they inherit its locale).
    if (locale_)
        setLocale(*locale_);
    // The order of these steps matters: buildLayout binds controls to the data sources made here,
    // and the catalogue gets its view once GroupBox1 and FuncInfo exist, since the view's
    // callbacks write to them.
    createNonVisualParts();
    buildLayout();
    catalogue->setView(this);
    // ExchangeWindow is a private base, so the conversion has to be made here, inside a member;
    // make_unique could not do it.
    kodrun::ExchangeWindow& window = *this;
    exchange_ = std::make_unique<kodrun::Exchange>(*catalogue, window);
    // Connected after buildLayout, so the initial states set there, such as the checked CheckBox1,
    // run no handler.
    wireHandlers();
    createSearchAndChanges();
    // The connection's worker tells of a server gone; the report is made on this thread.
    SocketConnection1->setHealthListener([this] {
        QMetaObject::invokeMethod(this, &TForm1::connectionWentAway, Qt::QueuedConnection);
    });
}

TForm1::~TForm1() {
    // The listener goes first, so that the worker cannot call into a window that is being taken
    // apart.
    SocketConnection1->setHealthListener(nullptr);
    // Deleting the controls can move the keyboard focus, which would otherwise run the server name
    // handler during destruction.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (!programEnded_)
        closeSetsAtProgramEnd(false);
    ClientDataSetTop->AfterScroll = nullptr;
    ClientDataSetObj->AfterScroll = nullptr;
    catalogue->setView(nullptr);
    // The controls and data sources watch the record sets: they go first, the sets (members)
    // after them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // The remaining children are objects such as the data sources and the timer. Each one leaves
    // the list as it is deleted, so the list is read anew on every pass instead of being iterated.
    while (!children().isEmpty())
        delete children().constFirst();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::runFormCreate() {
    // An error ends FormCreate early but not the program. Timer1 is started in its last step, so
    // after an error no tick comes to open the sets.
    kodrun::RunGuarded([this] { FormCreate(); });
}

// --- wiring ----------------------------------------------------------------------------

void TForm1::runHandler(void (TForm1::*handler)()) {
    kodrun::RunGuarded([this, handler] { (this->*handler)(); });
    // A nested handler leaves the postponed work to the outermost one. The server report comes
    // before the close, because reportGoneServer does nothing once the program has ended.
    if (kodrun::RunningHandlers() == 0) {
        if (serverGone_)
            reportGoneServer();
        if (closeAfterRun_)
            closeAfterRun();
    }
}

void TForm1::runNotification(void (TForm1::*handler)()) {
    // Called directly, the notification lets its exception pass to the guard of the handler that
    // moved the record, so that handler stops as well.
    if (kodrun::RunningHandlers() > 0)
        (this->*handler)();
    else
        runHandler(handler);
}

void TForm1::wireHandlers() {
    connect(Timer1, &QTimer::timeout, this, [this] { runHandler(&TForm1::Timer1Timer); });
    ClientDataSetTop->AfterScroll = [this] {
        runNotification(&TForm1::ClientDataSetTopAfterScroll);
    };
    ClientDataSetObj->AfterScroll = [this] {
        runNotification(&TForm1::ClientDataSetObjAfterScroll);
    };
    // The box's click comes with every change of its state, by the user or by the program.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { runHandler(&TForm1::CheckBox1Click); });
    const std::pair<QToolButton*, void (TForm1::*)()> buttons[] = {
        {SpeedButton1, &TForm1::SpeedButton1Click}, {SpeedButton4, &TForm1::SpeedButton4Click},
        {SpeedButton2, &TForm1::SpeedButton2Click}, {SpeedButton3, &TForm1::SpeedButton3Click},
        {SpeedButton5, &TForm1::SpeedButton5Click}, {SpeedButton6, &TForm1::SpeedButton6Click},
        {SpeedButton9, &TForm1::SpeedButton9Click},
    };
    for (const auto& [button, handler] : buttons) {
        // A structured binding cannot be captured by a lambda before C++20, hence the copy.
        auto h = handler;
        connect(button, &QToolButton::clicked, this, [this, h] { runHandler(h); });
    }
    // The server name box's exit: the keyboard focus moves from it to another control of
    // this window (not to another window, not away from the application).
    connect(qApp, &QApplication::focusChanged, this, &TForm1::focusChanged);
    kodrun::InstallExchangeKeys(*this);
    FuncInfo->installEventFilter(this);
    // Escape ends a fetch while its progress shows; so does the Cancel button beside it.
    connect(FetchCancel, &QPushButton::clicked, this, &TForm1::cancelExchange);
    fetchEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    fetchEscape_->setContext(Qt::WindowShortcut);
    // Enabled by showFetchProgress and disabled again by hideFetchProgress, so Escape keeps its
    // usual meaning outside a fetch.
    fetchEscape_->setEnabled(false);
    connect(fetchEscape_, &QShortcut::activated, this, &TForm1::cancelExchange);
}

void TForm1::focusChanged(QWidget* old, QWidget* now) {
    // `now` is null when the application loses the focus, so it is tested before its window is
    // asked for.
    if (old == EditNetComp && now != nullptr && now != EditNetComp && now->window() == this)
        runHandler(&TForm1::EditNetCompExit);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The description's tool-tip names a function from the data: it is shown as plain text
    // whatever it holds.
    if (watched == FuncInfo && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = FuncInfo->toolTip();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Escaping turns "a<b" into "a&lt;b", so the markup consists of this paragraph alone;
            // its style keeps spaces and line breaks.
            QToolTip::showText(
                help->globalPos(),
                QStringLiteral("<p style='white-space:pre'>%1</p>").arg(tip.toHtmlEscaped()),
                FuncInfo);
        }
        // Reporting the event as handled keeps the widget from showing its own tip with the raw
        // text.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- settings --------------------------------------------------------------------------

std::string TForm1::settingsFile() const {
    return ExeDir + kSettingsFileName;
}

void TForm1::writeSetting(const char* section, const char* key, const QString& value) {
    WriteIniStringChecked(settingsFile(), section, key, kodrun::ToCp1251(value));
}

QString TForm1::nowText() const {
    return kodrun::DateTimeText(QDateTime::currentDateTime(),
                                locale_ ? *locale_ : QLocale::system());
}

// --- life cycle ------------------------------------------------------------------------

void TForm1::FormCreate() {
    // Set first, because the catalogue's folder, the archive path and the settings path below are
    // all taken from it.
    ExeDir = FolderBytes(programFolder_.isEmpty() ? QCoreApplication::applicationDirPath()
                                                  : programFolder_);
    catalogue->setProgramFolder(ExeDir);
    if (IsDriveWritable(ExeDir)) {
        catalogue->completeInterruptedRefresh();
        ForceDirectoryChain(ExeDir + "ARC" + kPathSep + "LastInfo" + kPathSep);
    }
    FirstTick = true;
    TN1->setCurrentIndex(0);

    std::string netComp;
    ReadIniString(settingsFile(), "CLIENT", "NetComp", "", netComp);
    std::string trimmed;
    TrimCopy(netComp, trimmed);
    // The stored name, trimmed, replaces the text that buildLayout put in the box.
    EditNetComp->setText(kodrun::FromCp1251(trimmed));

    writeSetting("ABOUTc", "About", QStringLiteral(u"Клиент для сервера приложений Vizivozez.exe"));
    writeSetting("ABOUTc", "Platform", QStringLiteral("Win-95/98/2000"));
    writeSetting("ABOUTc", "Version", QStringLiteral("1.01  (07.01.2003)"));
    writeSetting("ABOUTc", "Status", QStringLiteral("Freeware"));
    writeSetting("ABOUTc", "Author", kodrun::kAuthorName);
    writeSetting("ABOUTc", "(c)", kodrun::kAuthorName);
    writeSetting("ABOUTc", "e-mail", kodrun::kAuthorEmail);
    writeSetting("ABOUTc", "http", kodrun::kAuthorWebSite);
    writeSetting("ABOUTc", "LastExec", nowText());
    // Emptied at start-up and filled by FormCloseQuery, so the value stays empty while the program
    // runs.
    writeSetting("ABOUTc", "LastQuit", QString());
    // ExeDir holds file-system bytes; they are decoded to text first, since writeSetting encodes
    // its value as cp1251.
    writeSetting("ABOUTc", "DirExec", QFile::decodeName(QByteArray::fromStdString(ExeDir)));

    Timer1->start();
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    if (FirstTick) {
        // Cleared before the work starts, so an error in the steps below does not make a later
        // tick repeat them.
        FirstTick = false;
        Timer1->setInterval(kTimerIntervalAfterTick);
        catalogue->bindWorkingCopies();
        catalogue->setActive(true);
        FilterGroupsByTopic();
        // Clears the minimized bit and sets the maximized one, leaving other state bits as they
        // are.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }
    Timer1->stop();
}

void TForm1::FormCloseQuery(bool& CanClose) {
    // This method never refuses by itself. An error thrown below is what keeps the window open, as
    // closeEvent then sees that the guarded call did not complete.
    CanClose = true;
    std::string netComp;
    TrimCopy(kodrun::ToCp1251(EditNetComp->text()), netComp);
    WriteIniStringChecked(settingsFile(), "CLIENT", "NetComp", netComp);
    writeSetting("ABOUTc", "LastQuit", nowText());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // There are three ways through: a system close always goes on, a close during an exchange is
    // put off, and an ordinary close can be stopped by an error in FormCloseQuery.
    if (systemClose_) {
        // Never abandoned: what fails is reported and the close goes on.
        try {
            bool canClose = true;
            FormCloseQuery(canClose);
        } catch (const std::exception& e) {
            ReportToStderr(ErrorText(e));
        } catch (...) {
            ReportToStderr(QStringLiteral("Unknown error"));
        }
        event->accept();
        closeSetsAtProgramEnd(false);
        return;
    }
    if (catalogue->exchangeInProgress()) {
        // The run in progress is cancelled first; the window closes once it has ended.
        closeAfterRun_ = true;
        // The ignored event is made up for later: when the run's handler has ended, runHandler
        // calls closeAfterRun, which closes the window again and comes back here.
        exchange_->cancelFetch(true);
        event->ignore();
        return;
    }
    bool canClose = true;
    const bool completed = kodrun::RunGuarded([&] { FormCloseQuery(canClose); });
    if (!completed || !canClose) {
        event->ignore();
        return;
    }
    event->accept();
    closeSetsAtProgramEnd(true);
}

void TForm1::closeBySystem() {
    // Set before close(), since closeEvent chooses its path by this flag.
    systemClose_ = true;
    Timer1->stop();
    close();
    if (!programEnded_) {
        // The window was not shown (or refused the event): the close path still runs.
        QCloseEvent event;
        closeEvent(&event);
    }
    // Asked for explicitly, because a window that was never shown does not end the event loop by
    // closing.
    QCoreApplication::quit();
}

void TForm1::closeSetsAtProgramEnd(bool showErrors) {
    if (programEnded_)
        return;
    // Set before the sets close, so a call from the destructor, or one made while an error is on
    // display, returns at once.
    programEnded_ = true;
    catalogue->closeAtProgramEnd([showErrors](const std::string& error) {
        const QString text = kodrun::FromErrorBytes(error);
        ReportToStderr(text);
        if (showErrors)
            kodrun::User().showError(kodrun::WithFullStop(text));
    });
    SocketConnection1->disconnect();
}

void TForm1::cancelExchange() {
    exchange_->cancelFetch(false);
}

void TForm1::cancelExchangeQuietly() {
    exchange_->cancelFetch(true);
}

void TForm1::closeAfterRun() {
    // If something is still running the flag stays set, and the next outermost handler to finish
    // tries again.
    if (!closeAfterRun_ || kodrun::RunningHandlers() > 0 || catalogue->exchangeInProgress())
        return;
    // Cleared before close(), because closeEvent may set it again when another exchange is in
    // progress.
    closeAfterRun_ = false;
    close();
}

void TForm1::connectionWentAway() {
    serverGone_ = true;
    // While a handler runs, the connection is its business; the report follows the handler.
    if (kodrun::RunningHandlers() == 0)
        reportGoneServer();
}

void TForm1::reportGoneServer() {
    // Cleared first, so one loss is reported once. Nothing is checked when the sets fetch through
    // a link other than SocketConnection1.
    serverGone_ = false;
    if (programEnded_ || serverLink_ != SocketConnection1.get())
        return;
    kodrun::RunGuarded([this] { SocketConnection1->checkPeer(); });
}

void TForm1::showFetchProgress(std::uint64_t received, std::uint64_t total) {
    // An unknown total of 0 gives a share of 0 instead of a division by zero. For example, 51200
    // of 204800 bytes is 0.25, which is step 250 of 1000.
    const double share = total > 0 ? static_cast<double>(received) / static_cast<double>(total) : 0;
    FetchProgress->setValue(static_cast<int>(share * kFetchProgressSteps));
    // isHidden tells whether the bar itself was hidden, so a minimized window does not count as
    // hidden here.
    if (FetchProgress->isHidden()) {
        FetchProgress->show();
        FetchCancel->show();
        fetchEscape_->setEnabled(true);
    }
}

void TForm1::hideFetchProgress() {
    FetchProgress->hide();
    FetchCancel->hide();
    fetchEscape_->setEnabled(false);
    FetchProgress->reset();
}

// --- about box -------------------------------------------------------------------------

void TForm1::SpeedButton9Click() {
    if (!AboutBox)
        return;
    AboutBox->setVersionText(QStringLiteral(u"Версия: 1.01  (07.01.2003)"));
    // Blocks until the box is closed. The handler counts as running meanwhile, so a report of a
    // lost server waits until then.
    AboutBox->exec();
}
