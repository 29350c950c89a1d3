/*
 * Lets the user pick or type a folder in a modal dialog and creates a missing one after asking.
 * The start folder and each new pick in the tree go through showFolder, which brings the name box,
 * the process's current folder, the file list and the tree into step; current_ ends the loop
 * between it and folderPicked. OK only asks the question, and the creating follows in choose()
 * once the dialog has closed. Both folder models load in the background, so revealCurrent runs
 * again as entries arrive, until the user takes over the tree.
 */
#include "desktop/SelectDirectoryDialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "util/Error.h"

namespace kodrun {

namespace {

const char kQuestion[] = "The specified directory does not exist. Create it?";
const char kUnableToCreate[] = "Unable to create directory";

// A folder path as the dialog shows it: absolute, clean, without a trailing separator except
// for the root.
QString ShownForm(const QString& folder) {
    // A relative path is resolved against the process's current folder, which showFolder itself
    // changes. With /home/a current, "../b" gives "/home/b".
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The creation climbs from the name to the first folder that exists. A name without any
// folder part on the way cannot be created: an empty name, a bare name such as "Archive", or
// a relative path whose first folder is missing.
bool ReachesAFolderPart(QString path) {
    path = QDir::fromNativeSeparators(path);
    // "Missing/Archive" is cut to "Missing", which has no separator left, so the answer is false
    // when that folder does not exist. "/x/y" is cut to "/x", whose separator is at 0, so the
    // answer is true.
    for (;;) {
        // The size test keeps the root "/" from being chopped to an empty name.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        if (path.isEmpty()) {
            return false;
        }
        if (QFileInfo(path).isDir()) {
            return true;
        }
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        if (cut < 0) {
            return false;
        }
        if (cut == 0) {
            return true;  // below the root
        }
        path.truncate(cut);
    }
}

// Creates the folder with all missing parents; a failure is silent (the caller finds out by
// looking for the folder).
void CreateFolderChain(const QString& folder) {
    // With an error_code argument create_directories reports a file system failure there instead
    // of throwing.
    std::error_code ignored;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(folder).toStdString()), ignored);
}

}  // namespace

// The widgets and models have the dialog as parent, so Qt deletes them with it. The signals are
// connected before the first showFolder, so the start folder already takes the same path as a
// later pick.
SelectDirectoryDialog::SelectDirectoryDialog(QWidget* parent, const QString& startFolder)
    : QDialog(parent),
      dirModel_(new QFileSystemModel(this)),
      fileModel_(new QFileSystemModel(this)),
      folderEdit_(new QLineEdit(this)),
      tree_(new QTreeView(this)),
      files_(new QListView(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      help_(new QPushButton(QStringLiteral("&Help"), this)),
      confirm_(&SelectDirectoryDialog::AskConfirmBox) {
    setObjectName(QStringLiteral("SelectDirDlg"));
    setWindowTitle(QStringLiteral("Select Directory"));
    setModal(true);

    folderEdit_->setObjectName(QStringLiteral("DirEdit"));
    tree_->setObjectName(QStringLiteral("DirTree"));
    files_->setObjectName(QStringLiteral("FileList"));
    ok_->setObjectName(QStringLiteral("OKButton"));
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    help_->setObjectName(QStringLiteral("HelpButton"));

    dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    dirModel_->setRootPath(QDir::rootPath());
    tree_->setModel(dirModel_);
    // Only column 0, the name, stays visible.
    for (int column = 1; column < dirModel_->columnCount(); ++column) {
        tree_->hideColumn(column);
    }
    tree_->header()->hide();

    fileModel_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    files_->setModel(fileModel_);
    files_->setEnabled(false);  // shown for orientation only

    ok_->setDefault(true);
    // The program has no help: the button is there and does nothing.
    help_->setAutoDefault(false);

    auto* nameLabel = new QLabel(QStringLiteral("Folder &name:"), this);
    nameLabel->setBuddy(folderEdit_);
    auto* treeLabel = new QLabel(QStringLiteral("&Folders:"), this);
    treeLabel->setBuddy(tree_);
    auto* filesLabel = new QLabel(QStringLiteral("Files:"), this);
    filesLabel->setEnabled(false);

    auto* left = new QVBoxLayout;
    left->addWidget(nameLabel);
    left->addWidget(folderEdit_);
    left->addWidget(treeLabel);
    left->addWidget(tree_, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(filesLabel);
    middle->addWidget(files_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(help_);
    buttons->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->addLayout(left, 3);
    row->addLayout(middle, 2);
    row->addLayout(buttons);
    resize(520, 340);

    connect(ok_, &QPushButton::clicked, this, &SelectDirectoryDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &SelectDirectoryDialog::reject);
    // setModel gives the view a new selection model, so this connection must come after it.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { folderPicked(current); });
    // The folders are read and sorted in the background: until the user moves in the tree
    // himself, the folder shown is kept in view while they come in.
    const auto reveal = [this] {
        if (keepInView_) {
            // The zero timer lets the model finish its own signal before the tree is expanded and
            // scrolled.
            QTimer::singleShot(0, this, &SelectDirectoryDialog::revealCurrent);
        }
    };
    connect(dirModel_, &QFileSystemModel::directoryLoaded, this, reveal);
    connect(dirModel_, &QAbstractItemModel::layoutChanged, this, reveal);
    connect(tree_, &QTreeView::pressed, this, [this] { keepInView_ = false; });
    connect(tree_->verticalScrollBar(), &QScrollBar::sliderPressed, this,
            [this] { keepInView_ = false; });
    // Wheel events reach the viewport rather than the tree itself, so the filter sits there.
    tree_->viewport()->installEventFilter(this);

    QString start = startFolder;
    if (start.isEmpty() || !QFileInfo(start).isDir()) {
        start = QDir::currentPath();
    }
    showFolder(start);
}

SelectDirectoryDialog::~SelectDirectoryDialog() = default;

void SelectDirectoryDialog::setConfirmCreate(ConfirmCreate confirm) {
    confirm_ = std::move(confirm);
}

bool SelectDirectoryDialog::AskConfirmBox(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Plain text shows the question literally, even if it contains something that looks like
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape counts as No, so leaving the box that way creates nothing.
    box.setEscapeButton(QMessageBox::No);
    // The buttons speak the dialog's own language, whatever language Qt's standard ones speak.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    return box.exec() == QMessageBox::Yes;
}

QString SelectDirectoryDialog::folderName() const {
    return folderEdit_->text();
}

QString SelectDirectoryDialog::shownFolder() const {
    return current_;
}

void SelectDirectoryDialog::showFolder(const QString& folder) {
    const QString shown = ShownForm(folder);
    // Must be set before the tree selection changes: the selection calls folderPicked at once,
    // which compares its folder with current_ and would otherwise call back here.
    current_ = shown;
    folderEdit_->setText(QDir::toNativeSeparators(shown));
    // From here on a relative name typed into the box is looked up in the folder shown.
    QDir::setCurrent(shown);
    files_->setRootIndex(fileModel_->setRootPath(shown));
    const QModelIndex index = dirModel_->index(shown);
    if (index.isValid() && tree_->currentIndex() != index) {
        tree_->setCurrentIndex(index);  // comes back through folderPicked, which changes nothing
    }
    revealCurrent();
}

void SelectDirectoryDialog::revealCurrent() {
    const QModelIndex index = dirModel_->index(current_);
    if (!index.isValid()) {
        return;
    }
    // An entry inside a collapsed branch cannot be scrolled to, so its parents are opened first.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        tree_->expand(up);
    }
    tree_->expand(index);
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void SelectDirectoryDialog::folderPicked(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // Brought to the same form as current_, so that equal folders compare as equal texts.
    const QString picked = ShownForm(dirModel_->filePath(index));
    if (picked != current_) {
        showFolder(picked);
    }
}

bool SelectDirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_->viewport() && event->type() == QEvent::Wheel) {
        keepInView_ = false;
    }
    // The event is only noted and goes on to the base class, so the wheel still scrolls.
    return QDialog::eventFilter(watched, event);
}

void SelectDirectoryDialog::accept() {
    const QString name = folderName();
    // An existing folder is accepted without a question. An empty name is not a folder, so it
    // leads to the question too.
    if (!QFileInfo(name).isDir() && !confirm_(this, QString::fromLatin1(kQuestion))) {
        return;  // No: the dialog stays open
    }
    QDialog::accept();
}

std::optional<QString> SelectDirectoryDialog::choose() {
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString name = folderName();
    // Looked up again after the dialog has closed: a name that is still no folder here was
    // accepted for creation.
    if (!QFileInfo(name).isDir()) {
        // Checked before anything is created, so the error leaves the disk as it was.
        if (!ReachesAFolderPart(name)) {
            throw Error(kUnableToCreate);
        }
        CreateFolderChain(name);
    }
    // The text goes back as it stood in the box, perhaps relative, and also when the creation
    // failed.
    return name;
}

std::optional<QString> SelectDirectoryDialog::Choose(QWidget* parent, const QString& startFolder) {
    SelectDirectoryDialog dialog(parent, startFolder);
    return dialog.choose();
}

}  // namespace kodrun
