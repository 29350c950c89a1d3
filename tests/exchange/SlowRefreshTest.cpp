// The connect run over a slow network (the real server behind the throttling proxy): the
// window stays alive while the sets are fetched, shows the progress of each fetch, and a
// cancel leaves the catalogue on disk as it was and on screen from the working copies.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <vector>

#include "engine/ClientDataSet.h"
#include "tests/support/ExchangeWindowTest.h"
#include "tests/support/ThrottlingProxy.h"
#include "wire/SocketConnection.h"

namespace kodrun::test {
namespace {

const QStringList kRefreshedFiles = {"Top.cds",
                                     "Obj.cds",
                                     "Func.cds",
                                     "Top_.cds",
                                     "Obj_.cds",
                                     "Func_.cds",
                                     "ARC/LastInfo/Top.cds",
                                     "ARC/LastInfo/Obj.cds",
                                     "ARC/LastInfo/Func.cds"};

// B's functions are about 3 MB: at this rate a fetch of them lasts about 1.5 s.
constexpr std::uint64_t kSlowRate = 2'000'000;

class SlowRefreshTest : public ExchangeWindowTest {
  protected:
    void SetUp() override {
        ExchangeWindowTest::SetUp();
        server_ = std::make_unique<ServerProcess>(databaseB());
        ASSERT_TRUE(server_->start());
        user_.processRealEvents = true;
    }
    void TearDown() override {
        ExchangeWindowTest::TearDown();
        server_.reset();
    }

    void startWindow(const ThrottlingProxy& proxy) {
        putWorkingCopies(catalogueA());
        createWindow();
        form_->show();
        firstTick();
        ASSERT_TRUE(user_.errors.empty());
        form_->EditNetComp->setText(QString::fromStdString(proxy.host()));
    }

    // What the program folder holds, file by file.
    std::vector<QByteArray> files() const {
        std::vector<QByteArray> all;
        for (const QString& name : kRefreshedFiles)
            all.push_back(bytes(name));
        return all;
    }

    // A timer of the window's thread that runs `tick` every 10 ms during the run.
    void everyTick(std::function<void()> tick) {
        ticker_ = std::make_unique<QTimer>();
        ticker_->setInterval(10);
        QObject::connect(ticker_.get(), &QTimer::timeout, ticker_.get(), std::move(tick));
        ticker_->start();
    }

    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<QTimer> ticker_;
};

TEST_F(SlowRefreshTest, TheWindowLivesAndShowsTheProgressOfEachFetch) {
    ThrottlingProxy proxy(server_->port(), kSlowRate);
    startWindow(proxy);
    int ticks = 0;
    std::vector<int> shown;  // every value the bar took while it showed
    QObject::connect(form_->FetchProgress, &QProgressBar::valueChanged, form_.get(), [&](int v) {
        if (form_->FetchProgress->isVisible())
            shown.push_back(v);
    });
    bool resized = false;
    everyTick([&] {
        ++ticks;
        if (!form_->FetchProgress->isVisible())
            return;
        EXPECT_TRUE(form_->FetchCancel->isVisible());
        // Only the functions take long enough to show: while they come, their set counts as
        // closed for everyone else, and opening it does nothing.
        EXPECT_FALSE(form_->ClientDataSetFunc->active());
        EXPECT_TRUE(RunGuarded([&] { form_->ClientDataSetFunc->open(); }));
        EXPECT_FALSE(form_->ClientDataSetFunc->active());
        if (!resized) {
            // The window still takes a new size while the fetch runs.
            form_->resize(form_->width() - 40, form_->height() - 30);
            const QSize asked = form_->size();
            QApplication::processEvents();
            EXPECT_EQ(form_->size(), asked);
            resized = true;
        }
    });
    click(form_->SpeedButton1);
    ticker_.reset();

    EXPECT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
    EXPECT_GT(ticks, 50);  // timers kept firing through about 1.5 s of fetching
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(resized);
    // It advanced in many steps and reached the end of the functions' packet.
    EXPECT_GT(std::count_if(shown.begin() + 1, shown.end(),
                            [&, i = 0](int v) mutable { return v > shown[i++]; }),
              5);
    EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), TForm1::kFetchProgressSteps);
    EXPECT_FALSE(form_->FetchProgress->isVisible());  // gone with the run
    EXPECT_FALSE(form_->FetchCancel->isVisible());
    // The run's result is that of a fast one.
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        EXPECT_EQ(Jsonl(file(name)), Jsonl(catalogueB() + "/" + name)) << name;
    for (const char* name : {"Top", "Obj", "Func"}) {
        EXPECT_EQ(Jsonl(file(QString(name) + "_.cds")), Jsonl(catalogueA() + "/" + name + ".cds"));
        EXPECT_EQ(bytes(QString(name) + "_.cds"), bytes(QString("ARC/LastInfo/") + name + ".cds"));
    }
    EXPECT_FALSE(form_->serverLink().connected());
    EXPECT_TRUE(form_->SpeedButton2->isEnabled());
}

TEST_F(SlowRefreshTest, AFastFetchShowsNothing) {
    ThrottlingProxy proxy(server_->port(), 0);
    startWindow(proxy);
    bool seen = false;
    everyTick([&] { seen = seen || form_->FetchProgress->isVisible(); });
    click(form_->SpeedButton1);
    ticker_.reset();
    EXPECT_TRUE(user_.errors.empty());
    EXPECT_FALSE(seen);
    EXPECT_EQ(Jsonl(file("Func.cds")), Jsonl(catalogueB() + "/Func.cds"));
}

// Cancel (the button or Escape) ends the run as a dropped connection does, but the sets come
// back from the working copies, linked, and the buttons are those of a closed connection.
TEST_F(SlowRefreshTest, CancelLeavesTheFilesAsTheyWereAndReopensTheSets) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> cancel;
    };
    const std::vector<Case> cases = {
        {"the Cancel button",
         [](TForm1& form) { QTest::mouseClick(form.FetchCancel, Qt::LeftButton); }},
        {"Escape", [](TForm1& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user_.errors.clear();
        ThrottlingProxy proxy(server_->port(), kSlowRate);
        startWindow(proxy);
        // A generation of backups, so that "as they were" means something.
        for (const QString name : {"Top_.cds", "Obj_.cds", "Func_.cds", "ARC/LastInfo/Top.cds",
                                   "ARC/LastInfo/Obj.cds", "ARC/LastInfo/Func.cds"}) {
            const QString set = name.section('/', -1).remove('_');
            QFile::remove(file(name));
            ASSERT_TRUE(QFile::copy(catalogueB() + "/" + set, file(name)));
        }
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        const std::vector<QByteArray> before = files();
        bool cancelled = false;
        everyTick([&] {
            if (!cancelled && form_->FetchProgress->isVisible() &&
                form_->FetchProgress->value() > 0) {
                cancelled = true;
                c.cancel(*form_);
            }
        });
        click(form_->SpeedButton1);
        ticker_.reset();

        ASSERT_TRUE(cancelled);
        ASSERT_EQ(user_.errors.size(), 1u);
        EXPECT_EQ(user_.errors[0], "Error reading from socket.");
        EXPECT_LT(proxy.bytesToClients(), 3'000'000u);  // the fetch did end early
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(form_->serverLink().connected());
        EXPECT_TRUE(form_->SpeedButton2->isEnabled());
        EXPECT_FALSE(form_->SpeedButton4->isEnabled());
        EXPECT_FALSE(form_->FetchProgress->isVisible());
        for (ClientDataSet* set :
             {form_->ClientDataSetTop, form_->ClientDataSetObj, form_->ClientDataSetFunc}) {
            EXPECT_TRUE(set->active());
            EXPECT_FALSE(set->fileName().empty());  // bound to its working copy again
        }
        EXPECT_TRUE(form_->ClientDataSetObj->filtered());  // linked to the current topic
        form_.reset();
        // Closing wrote the working copies from what was on screen: still catalogue A.
        for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
            EXPECT_EQ(Jsonl(file(name)), Jsonl(catalogueA() + "/" + name)) << name;
    }
}

// A request to close the window during the fetch cancels it first, without a word, and then
// the window closes as it always does: the working copies and backups are as they were.
TEST_F(SlowRefreshTest, ClosingTheWindowDuringAFetchCancelsItFirst) {
    ThrottlingProxy proxy(server_->port(), kSlowRate);
    startWindow(proxy);
    const std::vector<QByteArray> before = files();
    bool closed = false;
    everyTick([&] {
        if (!closed && form_->FetchProgress->isVisible()) {
            closed = true;
            form_->close();
            EXPECT_TRUE(form_->isVisible());  // not before the run has ended
        }
    });
    click(form_->SpeedButton1);
    ticker_.reset();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
    EXPECT_LT(proxy.bytesToClients(), 3'000'000u);
    EXPECT_FALSE(setting("ABOUTc", "LastQuit").isEmpty());  // the close path ran
    form_.reset();
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        EXPECT_EQ(Jsonl(file(name)), Jsonl(catalogueA() + "/" + name)) << name;
    const std::vector<QByteArray> after = files();
    for (std::size_t i = 3; i < after.size(); ++i)  // no backups were made
        EXPECT_EQ(after[i], before[i]) << kRefreshedFiles[int(i)].toStdString();
}

}  // namespace
}  // namespace kodrun::test
