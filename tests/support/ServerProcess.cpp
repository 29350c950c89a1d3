/*
 * Runs the project's command-line programs for end-to-end tests and manages the lifetime of one
 * server process. The free functions go through RunTool, which turns a non-zero status into a test
 * failure, and prepare the catalogue and database a server is started on. ServerProcess creates
 * its process object in start(), takes the port from it, and until then reports not running and an
 * empty log.
 */
#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>

#include "tests/support/ProcessHarness.h"

namespace kodrun::test {

namespace {

constexpr process_test::Milliseconds kToolTimeout{60000};

std::string Local8Bit(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

}  // namespace

QByteArray RunTool(const std::string& program, const QStringList& arguments) {
    std::vector<std::string> argv{program};
    for (const QString& a : arguments)
        argv.push_back(Local8Bit(a));
    const process_test::CommandResult r =
        process_test::RunCommand(argv, process_test::CurrentEnvironment(), kToolTimeout);
    // ADD_FAILURE marks the test as failed but does not leave the function, so the caller still
    // gets whatever output there was.
    if (r.exitCode != 0) {
        ADD_FAILURE() << program << " " << arguments.join(' ').toStdString() << " failed (status "
                      << r.exitCode << "): " << r.errors;
    }
    return QByteArray::fromStdString(r.output);
}

QString ConnectRunProgram() {
    return QStringLiteral(KODRUN_CONNECT_RUN_PROGRAM);
}

void GenerateCatalogue(const QString& folder, int functions, int seed) {
    RunTool(CdsProgram(),
            {QStringLiteral("generate"), QStringLiteral("--functions"), QString::number(functions),
             QStringLiteral("--seed"), QString::number(seed), folder + "/"});
}

void MakeDatabase(const QString& db, const QString& catalogueFolder) {
    // The database has to exist before the import can fill it, so init runs first.
    RunTool(VizivozezProgram(), {QStringLiteral("init"), QStringLiteral("--db"), db});
    RunTool(VizivozezProgram(),
            {QStringLiteral("import"), QStringLiteral("--db"), db, QStringLiteral("--top"),
             catalogueFolder + "/Top.cds", QStringLiteral("--obj"), catalogueFolder + "/Obj.cds",
             QStringLiteral("--func"), catalogueFolder + "/Func.cds"});
}

QByteArray Jsonl(const QString& file) {
    return RunTool(CdsProgram(), {"to-jsonl", file});
}

int UnusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0 from the initialisation, which asks the system for a free port; getsockname
    // then reads back the one chosen. The socket never listens and is closed before returning. A
    // result of 0 means that a step failed.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

ServerProcess::ServerProcess(QString db) : db_(std::move(db)) {}

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start() {
    // The system chooses a free port; the server prints it once it listens.
    process_ = std::make_unique<VizivozezProcess>(Local8Bit(db_));
    if (process_->start()) {
        port_ = process_->port();
        return true;
    }
    // The log is read before stop(), and process_ is kept, so log() still works after a failed
    // start.
    ADD_FAILURE() << "Vizivozez did not start: " << log().toStdString();
    stop();
    return false;
}

QString ServerProcess::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

bool ServerProcess::running() const {
    return process_ && process_->running();
}

void ServerProcess::kill() {
    if (process_)
        process_->kill();
}

void ServerProcess::stop() {
    // Does nothing before start() or once the server is gone, so the destructor may follow an
    // explicit kill() or stop().
    if (running())
        process_->stop();
}

QString ServerProcess::log() {
    return process_ ? QString::fromLocal8Bit(QByteArray::fromStdString(process_->log()))
                    : QString();
}

}  // namespace kodrun::test
