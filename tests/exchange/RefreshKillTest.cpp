// A connect run killed at any instant: a child process runs one over a slow network (the real
// server behind the throttling proxy) and is killed at instants spread over the whole run;
// after each kill a fresh start of the window on that folder holds one whole catalogue, the
// previous one or the fresh one, never a mix or a loss.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <string>
#include <vector>

#include "engine/ClientDataSet.h"
#include "tests/support/ExchangeWindowTest.h"
#include "tests/support/ThrottlingProxy.h"

namespace kodrun::test {
namespace {

constexpr int kKills = 30;

class RefreshKillTest : public ExchangeWindowTest {
  protected:
    // Starts the child's connect run; true once it has begun.
    bool startRun(QProcess& child, const std::string& host) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(ConnectRunProgram(), {programDir_.path(), QString::fromStdString(host)});
        if (!child.waitForStarted(10000))
            return false;
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(10000))
                return false;
        }
        return child.readLine() == "run\n";
    }

    // Which catalogue the three working copies hold, as the window shows them after a fresh
    // start: "A", "B", or a description of the damage.
    std::string generationAfterFreshStart() {
        createWindow();
        firstTick();
        const std::vector<ClientDataSet*> sets = {form_->ClientDataSetTop, form_->ClientDataSetObj,
                                                  form_->ClientDataSetFunc};
        for (ClientDataSet* set : sets) {
            if (!set->active() || set->recordCount() == 0)
                return "a set did not open with records";
        }
        form_.reset();  // closing writes what the sets hold back to the working copies
        std::string generation;
        for (const QString& name : kWorkingCopyFiles) {
            const QByteArray records = Jsonl(file(name));
            const std::string of = records == Jsonl(catalogueA() + "/" + name)   ? "A"
                                   : records == Jsonl(catalogueB() + "/" + name) ? "B"
                                                                                 : "neither";
            if (generation.empty())
                generation = of;
            else if (generation != of)
                return "mixed: " + generation + " and " + of;
        }
        return generation;
    }
};

TEST_F(RefreshKillTest, AKillAtAnyInstantLeavesOneWholeCatalogue) {
    ServerProcess server(databaseB());
    ASSERT_TRUE(server.start());
    // About 1.5 s for the functions: instants 50 ms apart.
    ThrottlingProxy proxy(server.port(), 2'000'000);

    // One run to its end, to know how long a run lasts.
    putWorkingCopies(catalogueA());
    QElapsedTimer clock;
    QProcess whole;
    ASSERT_TRUE(startRun(whole, proxy.host()));
    clock.start();
    ASSERT_TRUE(whole.waitForFinished(60000));
    const qint64 runMs = clock.elapsed();
    EXPECT_EQ(whole.exitCode(), 0);
    EXPECT_EQ(generationAfterFreshStart(), "B");

    int previous = 0, fresh = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const qint64 atMs = runMs * kill / kKills;
        SCOPED_TRACE("killed " + std::to_string(atMs) + " ms into a run of " +
                     std::to_string(runMs) + " ms");
        QDir(programDir_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programDir_.path()));
        putWorkingCopies(catalogueA());

        QProcess child;
        ASSERT_TRUE(startRun(child, proxy.host()));
        QThread::msleep(static_cast<unsigned long>(atMs));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));

        const std::string generation = generationAfterFreshStart();
        EXPECT_TRUE(generation == "A" || generation == "B") << generation;
        (generation == "B" ? fresh : previous) += 1;
    }
    // The instants spread over the whole run: the early ones (a good part of them, however
    // the machine's load stretches a run) came before the commit.
    EXPECT_GE(previous, kKills / 4);
}

}  // namespace
}  // namespace kodrun::test
