#pragma once
// The system's request to end the program: SIGTERM, SIGINT and SIGHUP. A signal handler only
// writes to a pipe; the message loop then dismisses every open message box or dialog, waits
// until no handler runs, calls the close callback once and ends the loop with status 0. While
// it waits, a box that a running handler opens is dismissed too, and the interrupt callback
// (when given) is called, so that work in progress (a fetch) ends instead of being waited for.
#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the signal handlers and lets the three signals through; needs the application
    // object. One instance at a time.
    explicit TerminationSignals(std::function<void()> closeBySystem,
                                std::function<void()> interrupt = {}, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Holds the three signals back until an instance is installed, so that a request made
    // while the program is still starting is not a kill but ends it as any later request
    // does, with status 0. Called first thing in main(), before any thread is started (the
    // threads keep the signals held, so they always reach the main thread).
    static void HoldUntilInstalled();

    bool terminating() const { return terminating_; }

    // The request itself, as a signal makes it: dismiss the boxes, wait, close, end.
    void beginTermination();

  private:
    void signalArrived();
    void tryToClose();

    std::function<void()> closeBySystem_;
    std::function<void()> interrupt_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* waitTimer_ = nullptr;
    bool terminating_ = false;
    bool closed_ = false;
};
