#pragma once
// The one window fixture: the real main window in a temporary program folder, with the
// scripted user; the record sets come from an in-process application server in place of the
// socket connection, unless a suite (ExchangeWindowTest) asks for the real connection.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/InProcessAppServer.h"
#include "tests/support/QtTempFolder.h"
#include "tests/support/ScriptedUserSeam.h"
#include "tests/support/TestCatalogue.h"
#include "ui/TForm1.h"

namespace kodrun::test {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window (hidden), as start-up does.
    TForm1& create();
    // create(), FormCreate, shown, and the first timer tick run to its end.
    TForm1& start();
    void runFormCreate();
    void waitForFirstTick();

    std::string path(const std::string& name) const { return folder_ + name; }
    std::string settingsBytes() const { return ReadFileBytes(path("Dezezivav.ini")); }
    // The value of one settings entry as it stands in the file (CP1251), or "<none>".
    std::string settingsValue(const std::string& section, const std::string& key) const;
    // Every date-time text that the window may have written between the two moments.
    std::vector<std::string> dateTimeTextsBetween(const QDateTime& from, const QDateTime& to) const;

    // The CODE of every visible record of a set, in order.
    static std::vector<long long> Codes(ClientDataSet& set);

    // The window's own server link; false: the real socket connection (SocketConnection1).
    bool inProcessServer_ = true;
    // The window's regional formats: locale_, or the system's when set.
    bool systemLocale_ = false;
    QtTempFolder dir_;
    std::string folder_;  // with its trailing '/'
    QLocale locale_{QLocale::Russian, QLocale::Russia};
    ScriptedUserSeam user_;
    InProcessAppServer server_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace kodrun::test
