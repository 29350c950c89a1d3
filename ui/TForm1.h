#pragma once
// The main window: the tool bar with the exchange buttons and the server name box, the three
// linked catalogue lists with their navigators, the current function's details and text
// panes, and the non-visual parts (the catalogue with its three record sets, the server
// connection, the start-up timer and the save dialog request). The handlers are its members;
// each hands its work to the catalogue (catalogue/Catalogue.h: the sets and their linking) or
// to the exchange (exchange/Exchange.h: connect and refresh, archives, text export).
#include <QLocale>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/Catalogue.h"
#include "exchange/ExchangeWindow.h"
#include "exchange/UserSeam.h"

class QCheckBox;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;

namespace kodrun {
class AppServerLink;
class ClientDataSet;
class DBEdit;
class DBGrid;
class DBMemo;
class DBNavigator;
class DBText;
class DataSource;
class ChangesWindow;
class Exchange;
class Field;
class SearchPanel;
class SocketConnection;
}  // namespace kodrun

// The folder of the running program file with a trailing separator, as file-system bytes
// (UTF-8 on Linux). Set by FormCreate; every handler names its files relative to it.
extern std::string ExeDir;

// What a test may put in place of the real program surroundings. The program itself always
// uses the defaults.
struct TForm1Setup {
    QString programFolder;                        // empty: the folder of the running program
    kodrun::AppServerLink* serverLink = nullptr;  // nullptr: SocketConnection1
    std::optional<QLocale> locale;                // regional formats; none: QLocale::system()
};

class TForm1 : public QWidget, private kodrun::ExchangeWindow, private kodrun::CatalogueView {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    explicit TForm1(const TForm1Setup& setup, QWidget* parent = nullptr);
    ~TForm1() override;

    // Runs FormCreate inside the error guard; start-up calls it right after construction.
    void runFormCreate();
    // The system asks the program to end (SIGTERM and the like): the close path runs and is
    // never abandoned; its errors go to stderr.
    void closeBySystem();
    // Ends the fetch (or connect) under way, if any; the run then fails as a dropped
    // connection does, and the sets reopen from the working copies.
    void cancelExchange();
    // The same without the error display, for the system's request to end.
    void cancelExchangeQuietly();

    // The progress bar's range: the fetched share in steps of this many.
    static constexpr int kFetchProgressSteps = 1000;

    // The link the record sets fetch through: SocketConnection1, or a test's own link.
    kodrun::AppServerLink& serverLink() const { return *serverLink_; }

    // --- visual controls (object names as the members) ---------------------------------
    QFrame* Panel1;  // tool bar
    QFrame* Panel2;
    QToolButton* SpeedButton2;  // archive load
    QToolButton* SpeedButton3;  // archive save
    QToolButton* SpeedButton4;  // refresh
    QToolButton* SpeedButton1;  // connect / disconnect
    QLineEdit* EditNetComp;
    QFrame* Panel11;              // status strip
    QProgressBar* FetchProgress;  // a fetch's bytes received of its packet's size
    QPushButton* FetchCancel;     // ends the fetch
    QToolButton* SpeedButton9;    // about box
    QTabWidget* TN1;
    QWidget* TN1Page;
    QSplitter* Splitter1;  // between the left column and the functions box
    QFrame* Panel4;        // left column
    QSplitter* Splitter2;  // between topics and groups
    QGroupBox* GroupBox7;  // topics
    kodrun::DBNavigator* DBNavigator3;
    kodrun::DBGrid* DBGrid3;
    QGroupBox* GroupBox1;  // groups of the current topic
    kodrun::DBNavigator* DBNavigator1;
    kodrun::DBGrid* DBGrid1;
    QGroupBox* GroupBox2;  // functions and procedures
    QSplitter* Splitter3;  // between the list pane and the text box
    QFrame* Panel6;
    kodrun::DBNavigator* DBNavigator2;
    QCheckBox* CheckBox1;  // binding
    QSplitter* Splitter4;  // between the functions grid and the details
    kodrun::DBGrid* DBGrid2;
    QFrame* Panel8;             // details
    kodrun::DBEdit* DBEdit1;    // FUNCDATE
    kodrun::DBEdit* DBEdit3;    // FUNCVERS
    kodrun::DBEdit* DBEdit4;    // FUNCAUTHOR
    kodrun::DBText* DBText1;    // FUNCNAME
    QGroupBox* GroupBox4;       // function text
    QToolButton* SpeedButton5;  // text to a file
    QToolButton* SpeedButton6;  // text to the clipboard
    QSplitter* Splitter5;       // between the text and the description
    kodrun::DBMemo* FuncText;
    QGroupBox* GroupBox5;  // description
    kodrun::DBMemo* FuncInfo;
    kodrun::SearchPanel* searchPanel = nullptr;      // in the tool bar
    kodrun::ChangesWindow* changesWindow = nullptr;  // what the last refresh changed

    // --- non-visual parts ----------------------------------------------------------------
    // The connection goes after the catalogue, whose sets hold links to it.
    std::unique_ptr<kodrun::SocketConnection> SocketConnection1;
    std::unique_ptr<kodrun::Catalogue> catalogue;
    // The catalogue's three sets.
    kodrun::ClientDataSet* ClientDataSetTop = nullptr;
    kodrun::ClientDataSet* ClientDataSetObj = nullptr;
    kodrun::ClientDataSet* ClientDataSetFunc = nullptr;
    kodrun::Field* ClientDataSetTopCODE;
    kodrun::Field* ClientDataSetTopNAMEMAX;
    kodrun::Field* ClientDataSetObjCODE;
    kodrun::Field* ClientDataSetFuncCODE;
    kodrun::Field* ClientDataSetFuncFUNCNAME;
    kodrun::DataSource* DataSource3;  // topics
    kodrun::DataSource* DataSource2;  // groups
    kodrun::DataSource* DataSource1;  // functions
    QTimer* Timer1;
    kodrun::SaveDialogRequest SD1;

    // --- handlers ------------------------------------------------------------------------
    void FormCreate();
    void FormCloseQuery(bool& CanClose);
    void Timer1Timer();
    void ClientDataSetTopAfterScroll();
    void ClientDataSetObjAfterScroll();
    void CheckBox1Click();
    void SpeedButton1Click();
    void SpeedButton4Click();
    void EditNetCompExit();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton9Click();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FilterGroupsByTopic();
    void FilterFunctionsByGroup();
    void WaitForConnection(int TimeoutMs);

    // kodrun::ExchangeWindow
    QString serverName() const override;
    void setServerName(const QString& name) override;
    void setRefreshEnabled(bool enabled) override;
    void setArchiveLoadEnabled(bool enabled) override;
    void pressRefresh() override;
    void setPageCaption(const QString& caption) override;
    std::string functionTextForFile() const override;
    QString takeFunctionTextForClipboard() override;
    const kodrun::SaveDialogRequest& saveDialog() const override { return SD1; }
    QWidget* dialogParent() override { return this; }
    std::string settingsFile() const override;
    void showFetchProgress(std::uint64_t received, std::uint64_t total) override;
    void hideFetchProgress() override;
    // kodrun::CatalogueView
    void groupsCaptionChanged(const std::string& caption) override;
    void descriptionHintChanged(const std::string& hint) override;

    void createNonVisualParts();
    void buildLayout();
    void wireHandlers();
    void createSearchAndChanges();
    // A signal handler runs inside the error guard. A record-set notification runs inside the
    // guard only when no handler is running; otherwise its error ends that handler.
    void runHandler(void (TForm1::*handler)());
    void runNotification(void (TForm1::*handler)());
    void focusChanged(QWidget* old, QWidget* now);

    void writeSetting(const char* section, const char* key, const QString& value);
    QString nowText() const;
    // At program end: each open set closes (bound ones write their working copies) without
    // the reset request, then the connection closes. Errors go to stderr, and to the default
    // error display when `showErrors`.
    void closeSetsAtProgramEnd(bool showErrors);
    // The connection found its server gone (told from its worker, handed to this thread):
    // reported as soon as no handler runs.
    void connectionWentAway();
    void reportGoneServer();
    // A close asked for while a run was in progress (which it cancels quietly): done once no
    // handler runs.
    void closeAfterRun();

    QString programFolder_;
    kodrun::AppServerLink* serverLink_ = nullptr;
    std::optional<QLocale> locale_;
    bool FirstTick = false;
    bool systemClose_ = false;
    bool programEnded_ = false;
    bool serverGone_ = false;
    bool closeAfterRun_ = false;
    QShortcut* fetchEscape_ = nullptr;
    std::unique_ptr<kodrun::Exchange> exchange_;
};

extern TForm1* Form1;
