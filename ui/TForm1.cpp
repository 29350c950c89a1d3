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
#include <QSocketNotifier>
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

std::string ExeDir;
TForm1* Form1 = nullptr;

namespace {

constexpr const char* kSettingsFileName = "Dezezivav.ini";
constexpr int kTimerIntervalAfterTick = 1000;

QString ErrorText(const std::exception& e) {
    return kodrun::FromErrorBytes(e.what());
}

void ReportToStderr(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "Dezezivav: %s\n", bytes.constData());
    std::fflush(stderr);
}

// The program folder as file-system bytes with one trailing separator.
std::string FolderBytes(const QString& folder) {
    std::string bytes = QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString();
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
    createNonVisualParts();
    buildLayout();
    catalogue->setView(this);
    kodrun::ExchangeWindow& window = *this;
    exchange_ = std::make_unique<kodrun::Exchange>(*catalogue, window);
    wireHandlers();
    createSearchAndChanges();
}

TForm1::~TForm1() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (!programEnded_)
        closeSetsAtProgramEnd(false);
    ClientDataSetTop->AfterScroll = nullptr;
    ClientDataSetObj->AfterScroll = nullptr;
    catalogue->setView(nullptr);
    // The controls and data sources watch the record sets: they go first, the sets (members)
    // after them.
    peerWatch_ = nullptr;
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    while (!children().isEmpty())
        delete children().constFirst();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::runFormCreate() {
    kodrun::RunGuarded([this] { FormCreate(); });
}

// --- wiring ----------------------------------------------------------------------------

void TForm1::runHandler(void (TForm1::*handler)()) {
    kodrun::RunGuarded([this, handler] { (this->*handler)(); });
    watchConnection();
}

void TForm1::runNotification(void (TForm1::*handler)()) {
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
        auto h = handler;
        connect(button, &QToolButton::clicked, this, [this, h] { runHandler(h); });
    }
    // The server name box's exit: the keyboard focus moves from it to another control of
    // this window (not to another window, not away from the application).
    connect(qApp, &QApplication::focusChanged, this, &TForm1::focusChanged);
    kodrun::InstallExchangeKeys(*this);
    FuncInfo->installEventFilter(this);
}

void TForm1::focusChanged(QWidget* old, QWidget* now) {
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
            QToolTip::showText(
                help->globalPos(),
                QStringLiteral("<p style='white-space:pre'>%1</p>").arg(tip.toHtmlEscaped()),
                FuncInfo);
        }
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
    writeSetting("ABOUTc", "LastQuit", QString());
    writeSetting("ABOUTc", "DirExec", QFile::decodeName(QByteArray::fromStdString(ExeDir)));

    Timer1->start();
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    if (FirstTick) {
        FirstTick = false;
        Timer1->setInterval(kTimerIntervalAfterTick);
        catalogue->bindWorkingCopies();
        catalogue->setActive(true);
        FilterGroupsByTopic();
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }
    Timer1->stop();
}

void TForm1::FormCloseQuery(bool& CanClose) {
    CanClose = true;
    std::string netComp;
    TrimCopy(kodrun::ToCp1251(EditNetComp->text()), netComp);
    WriteIniStringChecked(settingsFile(), "CLIENT", "NetComp", netComp);
    writeSetting("ABOUTc", "LastQuit", nowText());
}

void TForm1::closeEvent(QCloseEvent* event) {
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
    systemClose_ = true;
    Timer1->stop();
    close();
    if (!programEnded_) {
        // The window was not shown (or refused the event): the close path still runs.
        QCloseEvent event;
        closeEvent(&event);
    }
    QCoreApplication::quit();
}

void TForm1::closeSetsAtProgramEnd(bool showErrors) {
    if (programEnded_)
        return;
    programEnded_ = true;
    if (peerWatch_) {
        peerWatch_->deleteLater();
        peerWatch_ = nullptr;
    }
    catalogue->closeAtProgramEnd([showErrors](const std::string& error) {
        const QString text = kodrun::FromErrorBytes(error);
        ReportToStderr(text);
        if (showErrors)
            kodrun::User().showError(kodrun::WithFullStop(text));
    });
    SocketConnection1->disconnect();
}

// The connection's socket is watched while it is connected and idle: when it becomes readable
// the server has gone, and the connection reports it and disconnects.
void TForm1::watchConnection() {
    if (programEnded_ || serverLink_ != SocketConnection1.get())
        return;
    const int fd = SocketConnection1->socketDescriptor();
    if (peerWatch_ && peerWatch_->socket() != fd) {
        peerWatch_->deleteLater();
        peerWatch_ = nullptr;
    }
    if (fd < 0)
        return;
    if (!peerWatch_) {
        peerWatch_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(peerWatch_, &QSocketNotifier::activated, this, &TForm1::peerReadable);
    }
    peerWatch_->setEnabled(true);
}

void TForm1::peerReadable() {
    if (peerWatch_)
        peerWatch_->setEnabled(false);
    // While a handler runs, the connection is its business; the watch resumes after it.
    if (kodrun::RunningHandlers() > 0)
        return;
    kodrun::RunGuarded([this] { SocketConnection1->checkPeer(); });
    watchConnection();
}

// --- about box -------------------------------------------------------------------------

void TForm1::SpeedButton9Click() {
    if (!AboutBox)
        return;
    AboutBox->setVersionText(QStringLiteral(u"Версия: 1.01  (07.01.2003)"));
    AboutBox->exec();
}
