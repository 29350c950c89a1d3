/*
 * Prepares two catalogues and their databases once for the whole suite, then gives each test a
 * window whose connection points at a port that refuses. A test usually puts files into the
 * program folder, calls createWindow and then firstTick, and checks the result through the files,
 * the settings and the page caption.
 */
#include "tests/support/ExchangeWindowTest.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "exchange/UserText.h"
#include "util/IniFile.h"
#include "wire/SocketConnection.h"

namespace kodrun::test {

// Shared by all tests of the suite. The catalogue and database paths are built from it, so they
// can be used only between SetUpTestSuite and TearDownTestSuite.
std::unique_ptr<QtTempFolder> ExchangeWindowTest::suiteDir_;

void ExchangeWindowTest::SetUpTestSuite() {
    suiteDir_ = std::make_unique<QtTempFolder>("catalogues");
    // Two different small catalogues, so that what comes from the server can be told from what
    // was on disk before.
    GenerateCatalogue(catalogueA(), 1600, 1);  // 2 topics
    GenerateCatalogue(catalogueB(), 2600, 2);  // 3 topics
    // Each database is made from its catalogue's files, so the catalogues have to be generated
    // first.
    MakeDatabase(databaseA(), catalogueA());
    MakeDatabase(databaseB(), catalogueB());
}

void ExchangeWindowTest::TearDownTestSuite() {
    suiteDir_.reset();
}

void ExchangeWindowTest::SetUp() {
    WindowTest::SetUp();
    // Chosen anew for each test; createWindow reads it, so it has to be set before any window is
    // created.
    refusedHost_ = QStringLiteral("127.0.0.1:%1").arg(UnusedLoopbackPort());
}

void ExchangeWindowTest::TearDown() {
    WindowTest::TearDown();
}

bool ExchangeWindowTest::exists(const QString& name) const {
    return QFile::exists(file(name));
}

// A missing file yields a marker, which keeps it apart from an empty one; two missing files
// compare equal.
QByteArray ExchangeWindowTest::bytes(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return f.readAll();
}

void ExchangeWindowTest::putWorkingCopies(const QString& catalogueFolder) const {
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"}) {
        // QFile::copy refuses to overwrite, so an existing copy has to go first. The result of
        // remove is ignored because the file may not be there.
        QFile::remove(file(name));
        ASSERT_TRUE(QFile::copy(catalogueFolder + "/" + name, file(name)));
    }
}

void ExchangeWindowTest::writeFile(const QString& name, const QByteArray& content) const {
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void ExchangeWindowTest::createWindow() {
    create();
    form_->runFormCreate();
    form_->Timer1->stop();  // the tests make the first tick themselves
    // Set after runFormCreate, so this host replaces whatever the form's start-up chose.
    form_->SocketConnection1->setHost(refusedHost_.toStdString());
}

// An empty host keeps the refusing one from createWindow, so the tick runs as if the server were
// down.
void ExchangeWindowTest::firstTick(const QString& defaultHost) {
    if (!defaultHost.isEmpty()) {
        form_->SocketConnection1->setHost(defaultHost.toStdString());
    }
    RunGuarded([this] { form_->Timer1Timer(); });
}

void ExchangeWindowTest::click(QToolButton* button) {
    button->click();
}

QString ExchangeWindowTest::pageCaption() const {
    return form_->TN1->tabText(0);
}

QString ExchangeWindowTest::setting(const char* section, const char* key) const {
    std::string value;
    ReadIniString(QFile::encodeName(file("Dezezivav.ini")).toStdString(), section, key, "<none>",
                  value);
    return FromCp1251(value);
}

}  // namespace kodrun::test
