#pragma once
// Runs function searches on a thread of its own, so that typing never waits for one. Only the
// newest request counts: a request made while a search runs cancels that search, and requests
// that were overtaken before they started never run. No Qt: the caller hands the results to
// its own thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "catalogue/FunctionSearch.h"

namespace kodrun {

class SearchWorker {
  public:
    // Called on the worker's thread with the request's ticket and its hits, for every request
    // whose search ran to its end while it was still the newest one.
    using Done = std::function<void(std::uint64_t ticket, std::vector<SearchHit> hits)>;

    explicit SearchWorker(Done done);
    // Cancels a running search and joins the thread; no `done` call follows.
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // Queues a search of `index` (shared, so it outlives a catalogue that replaced it) and
    // returns its ticket; tickets grow by one per request.
    std::uint64_t request(std::shared_ptr<const FunctionSearchIndex> index, SearchQuery query);
    // Drops the pending request and cancels the running one.
    void cancel();
    // The ticket of the newest request (0 before the first).
    std::uint64_t newestTicket() const;

  private:
    void loop();

    Done done_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool pending_ = false;
    std::uint64_t newest_ = 0;
    std::shared_ptr<const FunctionSearchIndex> index_;
    SearchQuery query_;
    std::atomic<bool> cancelRunning_{false};
    std::thread thread_;
};

}  // namespace kodrun
