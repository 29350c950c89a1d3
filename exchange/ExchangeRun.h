#pragma once
// Marks a connect run or a refresh in progress on a window. Both let pending window messages
// run while they work, so a click can arrive in the middle of one; the exchange buttons and
// their keys ignore clicks while a run is in progress. Without this, a click on the refresh
// button during a connect run would run the refresh twice and delete the backups it has just
// made.
class QObject;

namespace kodrun {

class ExchangeRun {
  public:
    explicit ExchangeRun(const QObject* window);  // runs may nest (the connect run's refresh)
    ~ExchangeRun();
    ExchangeRun(const ExchangeRun&) = delete;
    ExchangeRun& operator=(const ExchangeRun&) = delete;

    static bool InProgress(const QObject* window);

    // The connect run presses the refresh button itself: that one press goes through.
    class RefreshPress {
      public:
        explicit RefreshPress(const QObject* window);
        ~RefreshPress();  // an untaken press lapses
        RefreshPress(const RefreshPress&) = delete;
        RefreshPress& operator=(const RefreshPress&) = delete;

      private:
        const QObject* window_;
    };
    // True once for a press made by the run (and takes it), false for any other click.
    static bool TakeRefreshPress(const QObject* window);

  private:
    const QObject* window_;
};

}  // namespace kodrun
