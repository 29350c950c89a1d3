// The window's controls: structure, object names, texts, hints, initial states, bindings,
// colours and fonts.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "catalogue/Catalogue.h"
#include "controls/BslHighlighter.h"
#include "controls/DataControls.h"
#include "engine/ClientDataSet.h"
#include "ui/ButtonPictures.h"
#include "ui/DataCaptionBox.h"
#include "ui/FormFonts.h"
#include "ui/FormSplitter.h"
#include "ui/TForm1.h"
#include "wire/SocketConnection.h"

using kodrun::ButtonPicture;

namespace {

// Builds the window's parts in two passes. createNonVisualParts makes the connection, the
// catalogue on top of it, the data sources, the timer and the save dialog settings; buildLayout
// then creates the controls inside nested splitters and binds them to those data sources, so it
// must run second. Small helpers create, name and configure a widget or layout and return it,
// which lets the members be assigned in one expression. The widgets belong to their Qt parents,
// and the window's members merely point to them. No handlers are connected here, so setting
// initial states triggers none.
constexpr int kDesignWidth = 696;
constexpr int kDesignHeight = 480;
constexpr int kToolBarHeight = 30;
constexpr int kToolGroupWidth = 335;
constexpr int kNetCompWidth = 121;
constexpr int kStatusHeight = 29;
constexpr int kFetchProgressWidth = 240;
constexpr int kLeftColumnWidth = 231;
// This and the other pane sizes are starting values for the splitters, which the user can move
// afterwards; the tool bar and status heights are fixed.
constexpr int kTopicsHeight = 127;
constexpr int kListPaneWidth = 271;
constexpr int kDetailsHeight = 103;
constexpr int kDescriptionHeight = 103;
// Milliseconds between the start of Timer1 in FormCreate and the tick that opens the record sets.
constexpr int kTimerInterval = 100;
const QColor kSilver(192, 192, 192);

// Returns the pointer with its own type, so creating, naming and assigning fit in one expression.
// The name is read as Latin-1.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QToolButton* ImageButton(QWidget* parent, const char* name, ButtonPicture picture,
                         const QString& hint) {
    auto* button = Named(new QToolButton(parent), name);
    button->setFixedSize(kodrun::kButtonWidth, kodrun::kButtonHeight);
    button->setIcon(kodrun::ButtonPictureIcon(picture));
    button->setIconSize(QSize(kodrun::kGlyphSize, kodrun::kGlyphSize));
    // A click leaves the keyboard focus where it was, so pressing a button does not count as
    // leaving the server name box and does not run its exit handler.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    // An empty hint sets no tool-tip, as with the about button.
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

// Callers that need a mere container switch the frame off afterwards with NoFrame, as Panel2,
// Panel4 and Panel6 do.
QFrame* Panel(QWidget* parent, const char* name, QFrame::Shadow shadow = QFrame::Raised) {
    auto* frame = Named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(shadow);
    return frame;
}

QGroupBox* GroupBox(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QGroupBox(caption, parent), name);
}

// Gives the four sides the same margin and returns the layout with its own type. Tight(new
// QHBoxLayout(), 0, 6), for instance, has no margins and gaps of 6 pixels.
template <typename Layout>
Layout* Tight(Layout* layout, int margin = 2, int spacing = 2) {
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

void SetSilverBase(QWidget* widget) {
    // Works on a copy of the widget's palette, so the colour roles other than Base, the background
    // of the entry field, stay as they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, kSilver);
    widget->setPalette(palette);
}

}  // namespace

void TForm1::createNonVisualParts() {
    // Made before the catalogue, which receives a reference to the link its sets fetch through.
    SocketConnection1 = std::make_unique<kodrun::SocketConnection>();
    // The default computer name, until the first connect click sets the host.
    SocketConnection1->setHost("localhost");
    // A link given in the setup is kept; otherwise the window's own connection serves. From here
    // on serverLink_ is not null, which serverLink() relies on when it dereferences it.
    if (!serverLink_)
        serverLink_ = SocketConnection1.get();

    catalogue = std::make_unique<kodrun::Catalogue>(*serverLink_);
    // These pointers are shortcuts into the catalogue, which owns the objects; they are valid only
    // as long as it exists.
    ClientDataSetTop = &catalogue->topics();
    ClientDataSetObj = &catalogue->groups();
    ClientDataSetFunc = &catalogue->functions();
    ClientDataSetTopCODE = &catalogue->topicCode();
    ClientDataSetTopNAMEMAX = &catalogue->topicName();
    ClientDataSetObjCODE = &catalogue->groupCode();
    ClientDataSetFuncCODE = &catalogue->functionCode();
    ClientDataSetFuncFUNCNAME = &catalogue->functionName();

    // The numbers run against the hierarchy: 3 is topics, 2 is groups and 1 is functions. The
    // bindings at the end of buildLayout depend on this.
    DataSource3 = Named(new kodrun::DataSource(ClientDataSetTop, this), "DataSource3");
    DataSource2 = Named(new kodrun::DataSource(ClientDataSetObj, this), "DataSource2");
    DataSource1 = Named(new kodrun::DataSource(ClientDataSetFunc, this), "DataSource1");

    Timer1 = Named(new QTimer(this), "Timer1");
    // One start gives one tick, so the sets are not opened again by a repeating timer.
    Timer1->setSingleShot(true);
    Timer1->setInterval(kTimerInterval);

    // Pairs of a caption and a file mask, with "|" between all the parts.
    SD1.filter = QStringLiteral(u"Текстовые файлы|*.txt|Все файлы|*.*");
    SD1.defaultSuffix = QStringLiteral("txt");
    SD1.overwritePrompt = true;
}

void TForm1::buildLayout() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(u"Библиотека функций для 1C (клиент)"));
    setFont(kodrun::FormFont());
    resize(kDesignWidth, kDesignHeight);

    // The three rows of the window are added to this layout near the end, once they have been
    // built.
    auto* root = Tight(new QVBoxLayout(this), 0, 0);

    // Tool bar.
    Panel1 = Panel(this, "Panel1");
    Panel1->setFixedHeight(kToolBarHeight);
    auto* toolBar = Tight(new QHBoxLayout(Panel1), 1, 0);
    Panel2 = Panel(Panel1, "Panel2", QFrame::Plain);
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setFixedWidth(kToolGroupWidth);
    auto* tools = Tight(new QHBoxLayout(Panel2), 2, 1);
    SpeedButton2 = ImageButton(Panel2, "SpeedButton2", ButtonPicture::LoadArchive,
                               QStringLiteral(u"Загрузить с диска (локально)"));
    SpeedButton3 = ImageButton(Panel2, "SpeedButton3", ButtonPicture::SaveArchive,
                               QStringLiteral(u"Сохранить на диск"));
    SpeedButton4 =
        ImageButton(Panel2, "SpeedButton4", ButtonPicture::Refresh, QStringLiteral(u"Обновить"));
    // Stays disabled until the exchange enables it through setRefreshEnabled.
    SpeedButton4->setEnabled(false);
    SpeedButton1 =
        ImageButton(Panel2, "SpeedButton1", ButtonPicture::Connect,
                    QStringLiteral(u"Подключиться (отключиться) к удаленному компьютеру"));
    EditNetComp = Named(new QLineEdit(Panel2), "EditNetComp");
    EditNetComp->setFixedWidth(kNetCompWidth);
    EditNetComp->setToolTip(QStringLiteral(u"Сетевое имя удаленного компьютера"));
    EditNetComp->setText(QStringLiteral("localhost"));
    SetSilverBase(EditNetComp);
    // The casts give the list one common element type. Its order is the order on screen: load,
    // save, refresh, connect.
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton2), static_cast<QWidget*>(SpeedButton3),
                       static_cast<QWidget*>(SpeedButton4), static_cast<QWidget*>(SpeedButton1)})
        tools->addWidget(w);
    tools->addSpacing(4);
    tools->addWidget(EditNetComp);
    tools->addStretch(1);
    toolBar->addWidget(Panel2);
    toolBar->addStretch(1);

    // Notebook with its one page.
    TN1 = Named(new QTabWidget(this), "TN1");
    TN1Page = Named(new QWidget(TN1), "TN1Page");
    // The caption is a starting text; setPageCaption later replaces that of tab 0, which is this
    // page.
    TN1->addTab(TN1Page, QStringLiteral(u"Сохраненные данные"));
    auto* page = Tight(new QHBoxLayout(TN1Page), 2, 0);
    Splitter1 = Named(new kodrun::FormSplitter(Qt::Horizontal, TN1Page), "Splitter1");
    page->addWidget(Splitter1);

    // Left column: topics over groups.
    Panel4 = Panel(Splitter1, "Panel4", QFrame::Plain);
    Panel4->setFrameShape(QFrame::NoFrame);
    auto* left = Tight(new QVBoxLayout(Panel4), 0, 0);
    Splitter2 = Named(new kodrun::FormSplitter(Qt::Vertical, Panel4), "Splitter2");
    left->addWidget(Splitter2);

    GroupBox7 = GroupBox(Splitter2, "GroupBox7", QStringLiteral(u"Тема : "));
    auto* topics = Tight(new QVBoxLayout(GroupBox7));
    DBNavigator3 = Named(new kodrun::DBNavigator(GroupBox7), "DBNavigator3");
    DBGrid3 = Named(new kodrun::DBGrid(GroupBox7), "DBGrid3");
    // Left alignment keeps the navigator at its own width, and the grid below takes the remaining
    // height through its stretch of 1.
    topics->addWidget(DBNavigator3, 0, Qt::AlignLeft);
    topics->addWidget(DBGrid3, 1);

    // Its caption becomes the current topic's name, which must not widen the left column.
    GroupBox1 =
        Named(new kodrun::DataCaptionBox(QStringLiteral(u"Группа : "), Splitter2), "GroupBox1");
    auto* groups = Tight(new QVBoxLayout(GroupBox1));
    DBNavigator1 = Named(new kodrun::DBNavigator(GroupBox1), "DBNavigator1");
    DBGrid1 = Named(new kodrun::DBGrid(GroupBox1), "DBGrid1");
    groups->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    groups->addWidget(DBGrid1, 1);
    // When the window grows, the extra height goes to the groups (index 1) and the topics keep
    // theirs.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    // The sizes need not add up to the real height: 127 and 480 make 607, more than the whole
    // window's 480, and QSplitter fits them to the space it has.
    Splitter2->setSizes({kTopicsHeight, kDesignHeight});

    // Functions and procedures.
    GroupBox2 = GroupBox(Splitter1, "GroupBox2", QStringLiteral(u"Функции и процедуры : "));
    auto* functions = Tight(new QHBoxLayout(GroupBox2));
    Splitter3 = Named(new kodrun::FormSplitter(Qt::Horizontal, GroupBox2), "Splitter3");
    functions->addWidget(Splitter3);
    // Set here and not beside Panel4, because setStretchFactor has no effect on an index that has
    // no widget yet, and GroupBox2 has only just been created.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kLeftColumnWidth, kDesignWidth});

    // List pane: navigator and binding box, grid, details.
    Panel6 = Panel(Splitter3, "Panel6", QFrame::Plain);
    Panel6->setFrameShape(QFrame::NoFrame);
    auto* listPane = Tight(new QVBoxLayout(Panel6), 0, 2);
    // Created without a parent; addLayout below hands it over to listPane.
    auto* listTools = Tight(new QHBoxLayout(), 0, 6);
    DBNavigator2 = Named(new kodrun::DBNavigator(Panel6), "DBNavigator2");
    CheckBox1 = Named(new QCheckBox(QStringLiteral(u"Привязка"), Panel6), "CheckBox1");
    // Checked before wireHandlers connects the toggled signal, so CheckBox1Click does not run for
    // it.
    CheckBox1->setChecked(true);
    listTools->addWidget(DBNavigator2);
    listTools->addWidget(CheckBox1);
    listTools->addStretch(1);
    listPane->addLayout(listTools);
    Splitter4 = Named(new kodrun::FormSplitter(Qt::Vertical, Panel6), "Splitter4");
    listPane->addWidget(Splitter4, 1);
    DBGrid2 = Named(new kodrun::DBGrid(Splitter4), "DBGrid2");

    Panel8 = Panel(Splitter4, "Panel8");
    auto* details = Tight(new QGridLayout(Panel8), 3, 3);
    DBEdit1 = Named(new kodrun::DBEdit(Panel8), "DBEdit1");
    DBEdit1->setToolTip(QStringLiteral(u"Дата"));
    DBEdit3 = Named(new kodrun::DBEdit(Panel8), "DBEdit3");
    DBEdit3->setToolTip(QStringLiteral(u"Версия"));
    DBEdit4 = Named(new kodrun::DBEdit(Panel8), "DBEdit4");
    DBEdit4->setToolTip(QStringLiteral(u"Автор"));
    DBText1 = Named(new kodrun::DBText(Panel8), "DBText1");
    DBText1->setToolTip(QStringLiteral(u"Функция (процедура)"));
    DBText1->setWordWrap(true);
    // Starts from the font the label already has, so only the weight changes.
    QFont bold = DBText1->font();
    bold.setBold(true);
    DBText1->setFont(bold);
    details->addWidget(DBEdit1, 0, 0);
    details->addWidget(DBEdit3, 0, 1);
    details->addWidget(DBEdit4, 0, 2);
    // Row 1, column 0, across 1 row and 3 columns: the function's name lies under the date,
    // version and author.
    details->addWidget(DBText1, 1, 0, 1, 3);
    // Extra height goes to the name, which can wrap onto more lines, and extra width to column 2,
    // the author.
    details->setRowStretch(1, 1);
    details->setColumnStretch(2, 1);
    // Here the first pane grows: the functions grid takes the extra height and the details keep
    // theirs.
    Splitter4->setStretchFactor(0, 1);
    Splitter4->setStretchFactor(1, 0);
    Splitter4->setSizes({kDesignHeight, kDetailsHeight});

    // Function text and description.
    GroupBox4 = GroupBox(Splitter3, "GroupBox4", QStringLiteral(u"Текст Функции : "));
    auto* textBox = Tight(new QVBoxLayout(GroupBox4));
    auto* textTools = Tight(new QHBoxLayout(), 0, 1);
    SpeedButton5 = ImageButton(GroupBox4, "SpeedButton5", ButtonPicture::TextToFile,
                               QStringLiteral(u"Текст сохранить в файл"));
    SpeedButton6 = ImageButton(GroupBox4, "SpeedButton6", ButtonPicture::TextToClipboard,
                               QStringLiteral(u"Текст сохранить в Clipboard"));
    textTools->addWidget(SpeedButton5);
    textTools->addWidget(SpeedButton6);
    textTools->addStretch(1);
    textBox->addLayout(textTools);
    Splitter5 = Named(new kodrun::FormSplitter(Qt::Vertical, GroupBox4), "Splitter5");
    textBox->addWidget(Splitter5, 1);
    FuncText = Named(new kodrun::DBMemo(Splitter5), "FuncText");
    // Must come before the tab stop is set, which measures a space in this font: at 8 pixels a
    // character, a tab is 32 pixels wide.
    FuncText->setFont(kodrun::FuncTextFont());
    // A tab is as wide as four characters of the fixed-pitch font, as in the 1C editors.
    FuncText->setTabStopDistance(4 * QFontMetricsF(FuncText->font()).horizontalAdvance(u' '));
    // Long lines of function text are scrolled sideways instead of being wrapped, unlike the
    // description below.
    FuncText->setLineWrapMode(QPlainTextEdit::NoWrap);
    FuncText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FuncText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Attached to the document the pane has at this moment; giving the pane another document would
    // leave the new one without highlighting.
    new kodrun::BslHighlighter(FuncText->document());
    GroupBox5 = GroupBox(Splitter5, "GroupBox5", QStringLiteral(u"Описание : "));
    auto* description = Tight(new QVBoxLayout(GroupBox5));
    FuncInfo = Named(new kodrun::DBMemo(GroupBox5), "FuncInfo");
    FuncInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FuncInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FuncInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A starting text, replaced through descriptionHintChanged. The window's event filter displays
    // it as plain text.
    FuncInfo->setToolTip(QStringLiteral(u"Описание функции(процедуры)"));
    description->addWidget(FuncInfo);
    Splitter5->setStretchFactor(0, 1);
    Splitter5->setStretchFactor(1, 0);
    Splitter5->setSizes({kDesignHeight, kDescriptionHeight});
    // GroupBox4, the second pane, takes the extra width and the list pane keeps its own.
    Splitter3->setStretchFactor(0, 0);
    Splitter3->setStretchFactor(1, 1);
    Splitter3->setSizes({kListPaneWidth, kDesignWidth});

    // Status strip with the about button at its right end.
    Panel11 = Panel(this, "Panel11");
    Panel11->setFixedHeight(kStatusHeight);
    auto* status = Tight(new QHBoxLayout(Panel11), 2, 0);
    // The leading stretch pushes the widgets added after it to the right edge.
    status->addStretch(1);
    // The progress of a fetch and its Cancel button, shown only while a fetch lasts.
    FetchProgress = new QProgressBar(Panel11);
    FetchProgress->setObjectName("FetchProgress");
    // showFetchProgress scales its share to the same constant, so the two must change together.
    FetchProgress->setRange(0, kFetchProgressSteps);
    FetchProgress->setTextVisible(false);
    FetchProgress->setFixedWidth(kFetchProgressWidth);
    // Without an explicit hide the bar would appear together with the window. showFetchProgress
    // also tests this state to decide whether to show the bar, the button and enable Escape.
    FetchProgress->hide();
    status->addWidget(FetchProgress);
    // The label comes from Qt's own translation context, so it follows a loaded Qt translation and
    // is otherwise "Cancel".
    FetchCancel = new QPushButton(QCoreApplication::translate("QPlatformTheme", "Cancel"), Panel11);
    FetchCancel->setObjectName("FetchCancel");
    FetchCancel->setFocusPolicy(Qt::NoFocus);
    FetchCancel->hide();
    status->addWidget(FetchCancel);
    SpeedButton9 = ImageButton(Panel11, "SpeedButton9", ButtonPicture::About, QString());
    status->addWidget(SpeedButton9);

    root->addWidget(Panel1);
    // The notebook takes the height that the fixed strips leave: at the design size, 480 - 30 - 29
    // = 421 pixels.
    root->addWidget(TN1, 1);
    root->addWidget(Panel11);

    // Bindings.
    DBNavigator3->setDataSource(DataSource3);
    DBGrid3->setDataSource(DataSource3);
    DBNavigator1->setDataSource(DataSource2);
    DBGrid1->setDataSource(DataSource2);
    DBNavigator2->setDataSource(DataSource1);
    DBGrid2->setDataSource(DataSource1);
    // The single-value controls also name a field. They share DataSource1 with the functions grid,
    // so the details and both text panes belong to the current function.
    DBEdit1->setDataSource(DataSource1, "FUNCDATE");
    DBEdit3->setDataSource(DataSource1, "FUNCVERS");
    DBEdit4->setDataSource(DataSource1, "FUNCAUTHOR");
    DBText1->setDataSource(DataSource1, "FUNCNAME");
    FuncText->setDataSource(DataSource1, "FUNCTEXT");
    FuncInfo->setDataSource(DataSource1, "FUNCINFO");

    // The keyboard starts in the topics list (the first control of the tab chain would be the
    // server name box, whose exit handler asks for a name).
    DBGrid3->setFocus(Qt::OtherFocusReason);
}
