/*
 * Builds a fixed-size modal dialog from a picture, a few labels, a read-only memo and an OK
 * button, all placed by pixel coordinates instead of a layout. The constructor creates everything
 * and leaves each widget to its Qt parent to delete. After that only setVersionText changes the
 * contents, and each showing centres the dialog anew.
 */
#include "ui/TAboutBox.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QTextOption>

#include "desktop/JpegImage.h"
#include "ui/AuthorInfo.h"
#include "ui/BevelPanel.h"

// Starts null, and the constructor does not set it.
TAboutBox* AboutBox = nullptr;

namespace {

constexpr int kClientWidth = 298;
constexpr int kClientHeight = 284;
constexpr char kPictureResource[] = ":/about/about.jpg";

const QColor kGray(0x80, 0x80, 0x80);
const QColor kSilver(0xC0, 0xC0, 0xC0);

QStringList MemoLines() {
    return {
        QStringLiteral("Программа Dezezivav.exe"),
        QStringLiteral("=================="),
        QStringLiteral("Программа-клиент для сервера приложений "),
        QStringLiteral("Vizivozez.exe "),
        QStringLiteral("(см. Readme.txt)"),
        QString(),
        QStringLiteral("Входит в комплекс программ :"),
        QString(),
        QStringLiteral("Kodrun.exe"),
        QStringLiteral("Zedezoruvezu.exe"),
        QStringLiteral("Vizivozez.exe"),
        QStringLiteral("Dezezivav.exe"),
        QString(),
    };
}

// The label is sized for the font it has at this moment. A caller that changes its font or text
// afterwards must call adjustSize() again, or the text is cut off.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QFont DialogFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    // If the named family is not installed, the hint steers Qt to a sans-serif one.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

// A resource that cannot be opened gives a null pixmap, and the dialog then comes up with the
// picture's place empty.
QPixmap ProgramPicture() {
    QFile resource(QString::fromLatin1(kPictureResource));
    if (!resource.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QPixmap::fromImage(kodrun::DecodeJpeg(resource.readAll()));
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    // Fixed dialog border: a caption with a close button, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    Panel1 = new kodrun::BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Widgets created with Panel1 as parent are placed relative to its corner: a label at 8, 96
    // lies at 16, 104 in the dialog.
    Panel1->setGeometry(8, 8, 281, 225);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 49, 81);
    ProgramIcon->setScaledContents(true);  // stretched into its box
    ProgramIcon->setPixmap(ProgramPicture());

    // The title twice: dark one pixel lower, grey over it, so the dark one shows as a shadow.
    QFont titleFont = font();
    // The size is set on a copy of the dialog's font, so the other labels keep theirs.
    titleFont.setBold(true);
    titleFont.setPointSize(24);
    ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Dezezivav"), 72, 17);
    ProductName->setFont(titleFont);
    ProductName->adjustSize();
    Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("Dezezivav"), 72, 16);
    Label1->setFont(titleFont);
    QPalette grey = Label1->palette();
    // Only this label's own palette copy is changed; the one beneath keeps the normal text colour.
    grey.setColor(QPalette::WindowText, kGray);
    Label1->setPalette(grey);
    Label1->adjustSize();
    Label1->raise();

    Version = MakeLabel(Panel1, "Version", QStringLiteral("Версия  1.00 от 07.01.2003"), 88, 64);
    Copyright =
        MakeLabel(Panel1, "Copyright", QString::fromLatin1(kodrun::kAuthorCopyright), 8, 96);
    Label3 = MakeLabel(Panel1, "Label3", QString::fromLatin1(kodrun::kAuthorWebSite), 8, 112);
    Label4 =
        MakeLabel(Panel1, "Label4",
                  QStringLiteral("e-mail: ") + QString::fromLatin1(kodrun::kAuthorEmail), 8, 128);

    // Along the bottom of the panel, inside its bevels.
    constexpr int kMemoHeight = 79;
    const int border = kodrun::BevelPanel::kBorderWidth;
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Worked out from the panel's size: with the panel 281 by 225 and a border of b pixels, the
    // memo starts at 146 - b and is 281 - 2b wide, so its lower edge meets the inner side of the
    // border.
    Memo1->setGeometry(border, Panel1->height() - border - kMemoHeight,
                       Panel1->width() - 2 * border, kMemoHeight);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette silver = Memo1->palette();
    silver.setColor(QPalette::Base, kSilver);
    Memo1->setPalette(silver);
    // The alignment is set as the document's default, so it holds for each line of the text
    // without formatting them singly.
    QTextOption centred = Memo1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    Memo1->document()->setDefaultTextOption(centred);
    Memo1->setPlainText(MemoLines().join(u'\n'));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 236, 75, 25);
    // Enter presses OK from anywhere in the dialog where the focused widget does not use the key
    // itself.
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::setVersionText(const QString& text) {
    Version->setText(text);
    // Without this a longer text would be cut at the old width.
    Version->adjustSize();
}

// Runs on each showing, so a dialog that was moved and closed comes up in the centre again.
void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen, not on the window that opened it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame's rectangle is used because move() positions the window with its frame.
        // availableGeometry leaves out task bars, so the centre is that of the usable area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
