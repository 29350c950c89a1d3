/*
 * Keeps one background thread that takes the newest search request, runs it and hands the hits to
 * done_. mutex_ guards a single request slot, so a new request overwrites a waiting one, and
 * cancelRunning_ tells the running search to stop. Tickets decide which result still counts: loop
 * compares its own with newest_ before reporting.
 */
#include "catalogue/SearchWorker.h"

namespace kodrun {

SearchWorker::SearchWorker(Done done) : done_(std::move(done)), thread_([this] { loop(); }) {}

SearchWorker::~SearchWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        pending_ = false;
        cancelRunning_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t SearchWorker::request(std::shared_ptr<const FunctionSearchIndex> index,
                                    SearchQuery query) {
    std::uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ticket = ++newest_;
        index_ = std::move(index);
        query_ = std::move(query);
        pending_ = true;
        cancelRunning_ = true;
    }
    wake_.notify_all();
    return ticket;
}

void SearchWorker::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes the ticket of a search that has just finished stale, so that loop drops its hits.
        ++newest_;
        pending_ = false;
        index_.reset();
        cancelRunning_ = true;
    }
}

std::uint64_t SearchWorker::newestTicket() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return newest_;
}

void SearchWorker::loop() {
    std::vector<SearchHit> hits;
    for (;;) {
        std::shared_ptr<const FunctionSearchIndex> index;
        SearchQuery query;
        std::uint64_t ticket;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_)
                return;
            pending_ = false;
            index = std::move(index_);
            index_.reset();
            query = std::move(query_);
            ticket = newest_;
            // Cleared under the lock that takes the request, so a cancellation made later is not
            // wiped out.
            cancelRunning_ = false;
        }
        const bool complete = index && FunctionSearch::run(*index, query, hits, &cancelRunning_);
        index.reset();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!complete || stop_ || ticket != newest_)
                continue;
        }
        // Called without holding mutex_, so done_ may call request() itself.
        done_(ticket, std::move(hits));
        hits = {};
    }
}

}  // namespace kodrun
