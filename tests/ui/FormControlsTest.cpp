// The window as built: object names, texts, hints, initial states, bindings, sizes, fonts and
// button pictures.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include "controls/DataControls.h"
#include "tests/support/WindowFixture.h"
#include "ui/ButtonPictures.h"
#include "ui/TAboutBox.h"
#include "wire/SocketConnection.h"

namespace kodrun::test {
namespace {

using FormControls = WindowTest;

TEST_F(FormControls, ControlsCarryTheirNamesTextsHintsAndStates) {
    TForm1& form = create();
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), QStringLiteral(u"Библиотека функций для 1C (клиент)"));
    EXPECT_EQ(form.size(), QSize(696, 480));

    // The enabled flag is the state right after the window is built. Only SpeedButton4 starts
    // disabled, and SpeedButton9 is listed with an empty hint to show that it has none.
    struct Hint {
        const char* name;
        QString toolTip;
        bool enabled;
    };
    const Hint hints[] = {
        {"SpeedButton2", QStringLiteral(u"Загрузить с диска (локально)"), true},
        {"SpeedButton3", QStringLiteral(u"Сохранить на диск"), true},
        {"SpeedButton4", QStringLiteral(u"Обновить"), false},
        {"SpeedButton1", QStringLiteral(u"Подключиться (отключиться) к удаленному компьютеру"),
         true},
        {"EditNetComp", QStringLiteral(u"Сетевое имя удаленного компьютера"), true},
        {"SpeedButton9", QString(), true},
        {"SpeedButton5", QStringLiteral(u"Текст сохранить в файл"), true},
        {"SpeedButton6", QStringLiteral(u"Текст сохранить в Clipboard"), true},
        {"DBEdit1", QStringLiteral(u"Дата"), true},
        {"DBEdit3", QStringLiteral(u"Версия"), true},
        {"DBEdit4", QStringLiteral(u"Автор"), true},
        {"DBText1", QStringLiteral(u"Функция (процедура)"), true},
        {"FuncInfo", QStringLiteral(u"Описание функции(процедуры)"), true},
    };
    for (const Hint& h : hints) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(h.name));
        // An ASSERT, because the lines after it use the pointer; a renamed control ends the test
        // here with its name.
        ASSERT_NE(w, nullptr) << h.name;
        EXPECT_EQ(w->toolTip(), h.toolTip) << h.name;
        EXPECT_EQ(w->isEnabled(), h.enabled) << h.name;
    }

    struct Caption {
        const char* name;
        QString title;
    };
    const Caption captions[] = {
        {"GroupBox7", QStringLiteral(u"Тема : ")},
        {"GroupBox1", QStringLiteral(u"Группа : ")},
        {"GroupBox2", QStringLiteral(u"Функции и процедуры : ")},
        {"GroupBox4", QStringLiteral(u"Текст Функции : ")},
        {"GroupBox5", QStringLiteral(u"Описание : ")},
    };
    for (const Caption& c : captions) {
        // The search is by type as well as by name, so a control of that name which is no group
        // box is not found.
        auto* box = form.findChild<QGroupBox*>(QString::fromLatin1(c.name));
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->title(), c.title) << c.name;
    }

    // These are looked up as QObject because Timer1 and the data sources are not widgets.
    for (const char* name :
         {"Panel1", "Panel2", "Panel4", "Panel6", "Panel8", "Panel11", "TN1", "DBNavigator1",
          "DBNavigator2", "DBNavigator3", "DBGrid1", "DBGrid2", "DBGrid3", "FuncText", "CheckBox1",
          "Timer1", "DataSource1", "DataSource2", "DataSource3"})
        EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;

    // The box and the connection must start with the same host, or the window would show one
    // server name and connect to another.
    EXPECT_EQ(form.EditNetComp->text(), "localhost");
    EXPECT_EQ(form.SocketConnection1->host(), "localhost");
    EXPECT_EQ(form.CheckBox1->text(), QStringLiteral(u"Привязка"));
    EXPECT_TRUE(form.CheckBox1->isChecked());
    // The count is asserted first, since the text of tab 0 means nothing without a tab.
    ASSERT_EQ(form.TN1->count(), 1);
    EXPECT_EQ(form.TN1->tabText(0), QStringLiteral(u"Сохраненные данные"));
    // Building the window leaves the timer stopped. Once started it fires a single time, after 100
    // ms.
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_TRUE(form.Timer1->isSingleShot());
    EXPECT_EQ(form.Timer1->interval(), 100);
    // The filter is a list of pairs split by bars, a title and then its pattern, so an added file
    // type needs both parts.
    EXPECT_EQ(form.SD1.filter, QStringLiteral(u"Текстовые файлы|*.txt|Все файлы|*.*"));
    EXPECT_EQ(form.SD1.defaultSuffix, "txt");
    EXPECT_TRUE(form.SD1.overwritePrompt);

    EXPECT_EQ(form.Panel1->height(), 30);
    EXPECT_EQ(form.Panel2->width(), 335);
    EXPECT_EQ(form.Panel11->height(), 29);
    EXPECT_EQ(form.EditNetComp->width(), 121);
    for (QSplitter* s : form.findChildren<QSplitter*>())
        EXPECT_EQ(s->handleWidth(), 3) << s->objectName().toStdString();
    // Without this count the loop above would pass on a window that has no splitters at all.
    EXPECT_EQ(form.findChildren<QSplitter*>().size(), 5);
    EXPECT_EQ(form.EditNetComp->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_TRUE(form.DBText1->wordWrap());
    EXPECT_TRUE(form.DBText1->font().bold());
    // Function text keeps its lines whole and scrolls sideways, while the description wraps at the
    // width of its pane.
    EXPECT_EQ(form.FuncText->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form.FuncInfo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

// Data runs from a set through its data source to a grid and a navigator, and the numbers do not
// match along the way. Top uses DataSource3, DBGrid3 and DBNavigator3; Obj uses DataSource2 but
// DBGrid1 and DBNavigator1; Func uses DataSource1 but DBGrid2 and DBNavigator2. Wiring by equal
// numbers would show functions in the groups grid.
TEST_F(FormControls, ControlsAreBoundToTheirSets) {
    TForm1& form = create();
    EXPECT_EQ(form.DataSource3->dataSet(), form.ClientDataSetTop);
    EXPECT_EQ(form.DataSource2->dataSet(), form.ClientDataSetObj);
    EXPECT_EQ(form.DataSource1->dataSet(), form.ClientDataSetFunc);
    EXPECT_EQ(form.DBGrid3->dataSource(), form.DataSource3);
    EXPECT_EQ(form.DBNavigator3->dataSource(), form.DataSource3);
    EXPECT_EQ(form.DBGrid1->dataSource(), form.DataSource2);
    EXPECT_EQ(form.DBNavigator1->dataSource(), form.DataSource2);
    EXPECT_EQ(form.DBGrid2->dataSource(), form.DataSource1);
    EXPECT_EQ(form.DBNavigator2->dataSource(), form.DataSource1);
    // Before anything is loaded, the three sets are closed, have no file name, and point to the
    // fixture's server in place of a real connection.
    for (ClientDataSet* set :
         {form.ClientDataSetTop, form.ClientDataSetObj, form.ClientDataSetFunc}) {
        EXPECT_FALSE(set->active());
        EXPECT_EQ(set->fileName(), "");
        EXPECT_EQ(set->remoteServer(), &server_);
    }
    EXPECT_EQ(&form.serverLink(), &server_);
}

TEST_F(FormControls, FontsWriteCyrillicAtTheirSizes) {
    TForm1& form = create();
    // QFontInfo tells of the font that Qt really found, which can differ from the one asked for.
    // The pixel sizes below are read from QFont and so are the requested ones.
    const QFontInfo formFont(form.font());
    EXPECT_TRUE(QFontDatabase::writingSystems(formFont.family()).contains(QFontDatabase::Cyrillic))
        << formFont.family().toStdString();
    EXPECT_EQ(form.font().pixelSize(), 11);
    const QFontInfo textFont(form.FuncText->font());
    EXPECT_TRUE(QFontDatabase::writingSystems(textFont.family()).contains(QFontDatabase::Cyrillic))
        << textFont.family().toStdString();
    // Columns line up only in a fixed-pitch font, which the tab test below also builds on.
    EXPECT_TRUE(textFont.fixedPitch()) << textFont.family().toStdString();
    EXPECT_EQ(form.FuncText->font().pixelSize(), 13);
}

TEST_F(FormControls, TabInTheFunctionTextIsFourCharactersWide) {
    TForm1& form = create();
    form.resize(1200, 800);
    form.show();
    // No set is open, so the pane holds what is put in it here.
    form.FuncText->setPlainText(QStringLiteral("\tX\n    X\n\t\tY\n        Y"));
    // The layout must have run before positions are read, since cursorRect() measures in the
    // visible pane.
    QCoreApplication::processEvents();
    const auto xAt = [&](int block, int column) {
        QTextCursor cursor(form.FuncText->document()->findBlockByNumber(block));
        cursor.setPosition(cursor.position() + column);
        return form.FuncText->cursorRect(cursor).x();
    };
    // Guards the equalities below: in text that was not laid out, all positions could be the same
    // and they would pass for nothing.
    EXPECT_GT(xAt(1, 4), xAt(1, 0));
    EXPECT_EQ(xAt(0, 1), xAt(1, 4));  // one tab: four blanks
    EXPECT_EQ(xAt(2, 2), xAt(3, 8));  // two tabs: eight blanks
}

TEST_F(FormControls, ImageButtonsTakeNoFocusAndHaveTwoPictures) {
    TForm1& form = create();
    for (QToolButton* b :
         {form.SpeedButton1, form.SpeedButton2, form.SpeedButton3, form.SpeedButton4,
          form.SpeedButton5, form.SpeedButton6, form.SpeedButton9}) {
        const std::string name = b->objectName().toStdString();
        EXPECT_EQ(b->size(), QSize(23, 22)) << name;
        // Clicking a button that takes no focus leaves the focus where it was, so a click does not
        // set off the exit of the server name box.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << name;
        const QImage normal = b->icon().pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = b->icon().pixmap(16, 16, QIcon::Disabled).toImage();
        EXPECT_FALSE(normal.isNull()) << name;
        // Both are brought to one format, as QImage also counts images of different formats as
        // unequal, even when they look the same.
        EXPECT_NE(normal.convertToFormat(QImage::Format_ARGB32),
                  disabled.convertToFormat(QImage::Format_ARGB32))
            << name;
    }
    // The disabled picture is grey and white only.
    const QImage disabled = DisabledPicture(ButtonPictureImage(ButtonPicture::Refresh));
    // Set once a visible pixel is met; a fully transparent picture would otherwise pass the loop
    // without a single check.
    bool drawn = false;
    for (int y = 0; y < disabled.height(); ++y) {
        for (int x = 0; x < disabled.width(); ++x) {
            const QRgb c = disabled.pixel(x, y);
            // The colour stored in a fully transparent pixel is not seen, so it may be anything.
            if (qAlpha(c) == 0)
                continue;
            drawn = true;
            // Equal red, green and blue make a shade with no colour, such as 128, 128, 128 for
            // grey or 255, 255, 255 for white.
            EXPECT_EQ(qRed(c), qGreen(c));
            EXPECT_EQ(qGreen(c), qBlue(c));
        }
    }
    EXPECT_TRUE(drawn);
}

TEST_F(FormControls, AboutButtonShowsTheBoxWithTheVersion) {
    TForm1& form = create();
    TAboutBox box;
    // The window's button works through this global pointer, which here leads to a box on the
    // stack. It is cleared after the click so that it does not outlive the box.
    AboutBox = &box;
    bool shown = false;
    // Queued before the click, because the click returns only when the modal box closes. The
    // callback notes the state and then accepts the box to end its loop. With the box as context,
    // the timer is dropped along with it if no loop ever ran.
    QTimer::singleShot(0, &box, [&] {
        shown = box.isVisible() && box.isModal();
        box.accept();
    });
    form.SpeedButton9->click();
    AboutBox = nullptr;
    EXPECT_TRUE(shown);
    // A new box says version 1.00, so this text shows that the click set it before the box opened.
    EXPECT_EQ(box.Version->text(), QStringLiteral(u"Версия: 1.01  (07.01.2003)"));
    EXPECT_TRUE(user_.errors.empty());
}

}  // namespace
}  // namespace kodrun::test
