// A connection that the first tick opened stays open; when the server then drops it, the
// window reports it at once and the connection ends disconnected.
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/ClientDataSet.h"
#include "tests/support/FakeServer.h"
#include "tests/support/WindowFixture.h"
#include "wire/SocketConnection.h"
#include "wire/WireMessages.h"

namespace kodrun::test {
namespace {

class DroppedConnection : public WindowTest {
  protected:
    // The real socket connection this time.
    TForm1& startWithSocket(const std::string& host) {
        TForm1Setup setup;
        setup.programFolder = dir_.path();
        setup.locale = locale_;
        form_ = std::make_unique<TForm1>(setup);
        form_->SocketConnection1->setHost(host);
        form_->runFormCreate();
        form_->show();
        waitForFirstTick();
        return *form_;
    }
};

TEST_F(DroppedConnection, ServerThatGoesAwayIsReportedAndDisconnects) {
    WriteTestCatalogue(folder_, {"Func.cds"});
    std::atomic<bool> goAway{false};
    const std::string refusal = "Provider DataSetProviderFunc is not available";
    FakeServer server([&](int fd) {
        wire::Frame request;
        if (!AcceptHandshake(fd) || !ReadFrame(fd, request))
            return;
        SendBytes(fd, wire::EncodeError(refusal));
        while (!goAway)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });

    TForm1& form = startWithSocket(server.host());
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_EQ(user_.errors[0], QString::fromStdString(refusal) + ".");
    ASSERT_TRUE(form.SocketConnection1->connected());
    QTest::qWait(100);
    EXPECT_EQ(user_.errors.size(), 1u);  // an idle connection is left alone

    goAway = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return user_.errors.size() == 2; }, 5000));
    EXPECT_EQ(user_.errors[1], "Error reading from socket.");
    EXPECT_FALSE(form.SocketConnection1->connected());
    EXPECT_TRUE(form.ClientDataSetTop->active());  // the sets keep their data
}

}  // namespace
}  // namespace kodrun::test
