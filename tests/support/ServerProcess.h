#pragma once
// The real application server for end-to-end tests: `Vizivozez serve` on a free port of the
// loopback address, with a catalogue database made by `cds generate` and `Vizivozez import`.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "tests/support/VizivozezProcess.h"

namespace kodrun::test {

// Runs one of the project's programs (CdsProgram(), VizivozezProgram()) to its end; fails the
// current test when it cannot start or exits with a non-zero status. Returns its standard
// output.
QByteArray RunTool(const std::string& program, const QStringList& arguments);
// The program that runs one connect run of the window (tests/support/ConnectRunProgram.cpp).
QString ConnectRunProgram();

// `cds generate` into `folder`, then a database file `db` holding that catalogue.
void GenerateCatalogue(const QString& folder, int functions, int seed);
void MakeDatabase(const QString& db, const QString& catalogueFolder);
// `cds to-jsonl`: the records of a record-set file, as text to compare.
QByteArray Jsonl(const QString& file);

// A loopback port on which nothing listens (it was free a moment ago).
int UnusedLoopbackPort();

class ServerProcess {
  public:
    explicit ServerProcess(QString db);
    ~ServerProcess();  // stops the server (SIGTERM, then SIGKILL)
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool start();  // false (and a test failure) when it does not come up
    int port() const { return port_; }
    QString host() const;  // "127.0.0.1:PORT"
    void kill();           // SIGKILL, and waits until it is gone
    void stop();           // SIGTERM, and waits until it is gone
    bool running() const;
    QString log();  // what it wrote to stderr so far

  private:
    QString db_;
    int port_ = 0;
    std::unique_ptr<VizivozezProcess> process_;
};

}  // namespace kodrun::test
