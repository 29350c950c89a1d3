#include "tests/support/ServerProcess.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>

namespace kodrun::test {

namespace {

constexpr int kToolTimeoutMs = 60000;
constexpr int kStartTimeoutMs = 10000;

}  // namespace

QString CdsProgram() {
    return QStringLiteral(KODRUN_CDS_PROGRAM);
}
QString ServerProgram() {
    return QStringLiteral(KODRUN_SERVER_PROGRAM);
}

QByteArray RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.waitForFinished(kToolTimeoutMs);
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
    }
    return out;
}

void GenerateCatalogue(const QString& folder, int functions, int seed) {
    RunTool(CdsProgram(),
            {QStringLiteral("generate"), QStringLiteral("--functions"), QString::number(functions),
             QStringLiteral("--seed"), QString::number(seed), folder + "/"});
}

void MakeDatabase(const QString& db, const QString& catalogueFolder) {
    RunTool(ServerProgram(), {QStringLiteral("init"), QStringLiteral("--db"), db});
    RunTool(ServerProgram(),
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
    process_.start(ServerProgram(), {QStringLiteral("serve"), QStringLiteral("--db"), db_,
                                     QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("--port"), QStringLiteral("0")});
    if (process_.waitForStarted(kStartTimeoutMs)) {
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        while (clock.elapsed() < kStartTimeoutMs && running()) {
            out += process_.readAllStandardOutput();
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^port (\\d+)\n"))
                                                  .match(QString::fromLatin1(out));
            if (m.hasMatch()) {
                port_ = m.captured(1).toInt();
                return true;
            }
            process_.waitForReadyRead(50);
        }
    }
    ADD_FAILURE() << "Vizivozez did not start: " << log().toStdString();
    stop();
    return false;
}

QString ServerProcess::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

bool ServerProcess::running() const {
    return process_.state() != QProcess::NotRunning;
}

void ServerProcess::kill() {
    if (running()) {
        process_.kill();
        process_.waitForFinished(kStartTimeoutMs);
    }
}

void ServerProcess::stop() {
    if (running()) {
        process_.terminate();
        if (!process_.waitForFinished(kStartTimeoutMs)) {
            kill();
        }
    }
}

QString ServerProcess::log() {
    log_ += process_.readAllStandardError();
    return QString::fromLocal8Bit(log_);
}

}  // namespace kodrun::test
