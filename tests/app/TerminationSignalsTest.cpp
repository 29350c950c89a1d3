// The system's request to end the program: open boxes are dismissed, the close waits for the
// running handler, runs once, and the loop ends with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "app/TerminationSignals.h"
#include "exchange/UserSeam.h"
#include "tests/support/ScriptedUserSeam.h"

namespace {

TEST(TerminationSignals, EachSignalRunsTheCloseOnceAndEndsTheLoopWithZero) {
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        kodrun::ScriptedUserSeam user;
        int closes = 0;
        TerminationSignals termination([&closes] { ++closes; });
        QTimer::singleShot(0, [signo] {
            raise(signo);
            raise(signo);  // a second request while the first is handled changes nothing
        });
        // A stray quit code would show: the loop must end through the close with 0.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
        EXPECT_EQ(QCoreApplication::exec(), 0) << signo;
        EXPECT_EQ(closes, 1) << signo;
        EXPECT_GE(user.dismissCalls, 1) << signo;
        EXPECT_TRUE(termination.terminating());
    }
}

TEST(TerminationSignals, ARequestDuringTheStartIsHeldUntilInstalled) {
    // As main() does: the request comes while the program is still starting, before it can
    // take it. It must not kill the program but end it as a later request does.
    kodrun::ScriptedUserSeam user;
    TerminationSignals::HoldUntilInstalled();
    raise(SIGTERM);
    int closes = 0;
    TerminationSignals termination([&closes] { ++closes; });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(closes, 1);
}

TEST(TerminationSignals, TheCloseWaitsUntilNoHandlerRuns) {
    kodrun::ScriptedUserSeam user;
    std::vector<QString> events;
    TerminationSignals termination([&events] {
        events.push_back(QStringLiteral("close, handlers running: ") +
                         QString::number(kodrun::RunningHandlers()));
    });
    QTimer::singleShot(0, [&events] {
        kodrun::RunGuarded([&events] {
            // A handler that lets messages run for a while (as the exchange handlers do);
            // the request arrives in the middle of it.
            QEventLoop working;
            QTimer::singleShot(10, [] { raise(SIGTERM); });
            QTimer::singleShot(150, &working, &QEventLoop::quit);
            working.exec();
            events.push_back(QStringLiteral("handler done"));
        });
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("handler done"),
                                            QStringLiteral("close, handlers running: 0")}));
    // Boxes that the handler might have opened while waiting were dismissed again and again.
    EXPECT_GE(user.dismissCalls, 2);
}

// The request ends the work of a running handler instead of waiting for it: the interrupt
// (the window cancels its fetch) comes while the handler runs, and the close after it.
TEST(TerminationSignals, TheInterruptEndsTheRunningHandlersWorkBeforeTheClose) {
    kodrun::ScriptedUserSeam user;
    std::vector<QString> events;
    QEventLoop* fetching = nullptr;
    TerminationSignals termination(
        [&events] {
            events.push_back(QStringLiteral("close, handlers running: ") +
                             QString::number(kodrun::RunningHandlers()));
        },
        [&events, &fetching] {
            events.push_back(QStringLiteral("interrupt, handlers running: ") +
                             QString::number(kodrun::RunningHandlers()));
            if (fetching)
                fetching->quit();  // the fetch ends at once
        });
    QTimer::singleShot(0, [&] {
        kodrun::RunGuarded([&] {
            // A fetch that would last far longer than the test, but for the interrupt.
            QEventLoop working;
            fetching = &working;
            QTimer::singleShot(10, [] { raise(SIGTERM); });
            QTimer::singleShot(60000, &working, &QEventLoop::quit);
            working.exec();
            fetching = nullptr;
            events.push_back(QStringLiteral("handler done"));
        });
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), QStringLiteral("interrupt, handlers running: 1"));
    EXPECT_EQ(events[events.size() - 2], QStringLiteral("handler done"));
    EXPECT_EQ(events.back(), QStringLiteral("close, handlers running: 0"));
}

TEST(TerminationSignals, AnOpenMessageBoxIsDismissed) {
    // The real Qt seam: the handler blocks in a modal box until the request dismisses it.
    // A main window is on the screen, as in the program (closing the last window would end
    // the loop by itself).
    QWidget mainWindow;
    mainWindow.show();
    int closes = 0;
    bool boxReturned = false;
    TerminationSignals termination([&closes] { ++closes; });
    QTimer::singleShot(0, [&boxReturned] {
        kodrun::RunGuarded([&boxReturned] {
            QTimer::singleShot(50, [] { raise(SIGTERM); });
            kodrun::User().showMessage(QStringLiteral("Нет связи"));
            boxReturned = true;
        });
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(boxReturned);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(TerminationSignals, ErrorsOfTheCloseDoNotStopTheEnd) {
    kodrun::ScriptedUserSeam user;
    TerminationSignals termination([] { throw std::runtime_error("Unable to write to x"); });
    QTimer::singleShot(0, [] { raise(SIGTERM); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(user.errors.empty());  // to stderr, not to a box nobody may answer
}

}  // namespace
