/*
 * Prepares the main window for a test and reads back what it left in its settings file. SetUp
 * loads the server with the test catalogue; start() then takes the window through creation, its
 * start-up handler, showing and the first timer tick. A test that needs the real connection or the
 * system's locale must set those flags before create(), which is where they are read.
 */
#include "tests/support/WindowFixture.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include "desktop/RegionalFormats.h"
#include "engine/ClientDataSet.h"
#include "engine/Packet.h"
#include "exchange/UserText.h"

namespace kodrun::test {

void WindowTest::SetUp() {
    folder_ = dir_.localPath() + "/";
    server_.addProvider("DataSetProviderTop", Packet::decode(TopicsPacketBytes()));
    server_.addProvider("DataSetProviderObj", Packet::decode(GroupsPacketBytes()));
    server_.addProvider("DataSetProviderFunc", Packet::decode(FunctionsPacketBytes()));
}

void WindowTest::TearDown() {
    // The window goes first, while the server it may be linked to and its folder still exist.
    form_.reset();
}

TForm1& WindowTest::create() {
    TForm1Setup setup;
    setup.programFolder = dir_.path();
    if (inProcessServer_)
        setup.serverLink = &server_;
    if (!systemLocale_)
        setup.locale = locale_;
    form_ = std::make_unique<TForm1>(setup);
    return *form_;
}

void WindowTest::runFormCreate() {
    form_->runFormCreate();
}

void WindowTest::waitForFirstTick() {
    // The tick sets the timer's interval to 1000 before it opens anything; it runs to its end
    // (or to its error) within the one timer event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Timer1->interval() == 1000; }, 5000));
    // Delivers what the tick has left in the event queue before the test goes on.
    QCoreApplication::processEvents();
}

TForm1& WindowTest::start() {
    create();
    runFormCreate();
    form_->show();
    waitForFirstTick();
    return *form_;
}

// Reads the file line by line, remembering the last section header. With "[A]" followed by
// "Size=5", section A and key Size give "5"; an entry with nothing after the equals sign gives an
// empty string.
std::string WindowTest::settingsValue(const std::string& section, const std::string& key) const {
    const std::string bytes = settingsBytes();
    std::string current;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        // The last line may lack its line break; pos then passes the end and the loop stops.
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 2;
        if (!line.empty() && line.front() == '[') {
            current = line.substr(1, line.size() - 2);
        } else if (current == section && line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "<none>";
}

std::vector<std::string> WindowTest::dateTimeTextsBetween(const QDateTime& from,
                                                          const QDateTime& to) const {
    std::vector<std::string> texts;
    // Cut to the whole second, so 12:00:05.700 to 12:00:07.100 gives the texts for seconds 05, 06
    // and 07.
    QDateTime t = from.addMSecs(-from.time().msec());
    for (; t <= to; t = t.addSecs(1))
        texts.push_back(ToCp1251(DateTimeText(t, locale_)));
    return texts;
}

std::vector<long long> WindowTest::Codes(ClientDataSet& set) {
    std::vector<long long> codes;
    const int field = set.fieldIndex("CODE");
    for (std::size_t row = 0; row < set.recordCount(); ++row)
        codes.push_back(static_cast<long long>(set.floatValue(row, field)));
    return codes;
}

}  // namespace kodrun::test
