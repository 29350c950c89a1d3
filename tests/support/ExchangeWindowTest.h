#pragma once
// The window fixture with the real socket connection, and two small catalogues (A and B)
// served by the real application server from their own databases.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <string>

#include "tests/support/ServerProcess.h"
#include "tests/support/WindowFixture.h"

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kodrun::test {

// The working copies of the three sets, and their backups, as the exchange suites check them.
inline const QStringList kWorkingCopyFiles = {"Top.cds", "Obj.cds", "Func.cds"};
inline const QStringList kBackupFiles = {"Top_.cds", "Obj_.cds", "Func_.cds"};

class ExchangeWindowTest : public WindowTest {
  protected:
    ExchangeWindowTest() {
        inProcessServer_ = false;
        systemLocale_ = true;
    }
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The catalogues: folders with Top.cds, Obj.cds, Func.cds as `cds generate` wrote them,
    // and their databases.
    static QString catalogueA() { return suiteDir_->path() + "/A"; }
    static QString catalogueB() { return suiteDir_->path() + "/B"; }
    static QString databaseA() { return suiteDir_->path() + "/A.db"; }
    static QString databaseB() { return suiteDir_->path() + "/B.db"; }

    // A file of the program folder ("Top.cds", "ARC/LastInfo/Top.cds", ...).
    QString file(const QString& name) const { return programDir_.path() + "/" + name; }
    bool exists(const QString& name) const;
    QByteArray bytes(const QString& name) const;
    void putWorkingCopies(const QString& catalogueFolder) const;
    void writeFile(const QString& name, const QByteArray& content) const;

    // Creates the window as start-up does (FormCreate), with the connection's default host
    // pointing at a port where nothing listens, unless given.
    void createWindow();
    void firstTick(const QString& defaultHost = QString());
    void click(QToolButton* button);
    QString pageCaption() const;
    QString setting(const char* section, const char* key) const;

    QtTempFolder& programDir_ = dir_;
    QString refusedHost_;

    static std::unique_ptr<QtTempFolder> suiteDir_;
};

}  // namespace kodrun::test
