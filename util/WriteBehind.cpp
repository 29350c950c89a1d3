/*
 * A producer thread and one writer thread share a bounded queue under one mutex and one condition
 * variable. put() fills a buffer and queues it; run() takes the pieces in order, passes them to
 * the sink outside the lock and returns the emptied buffers through a spare list. The first
 * exception of the sink is stored and ends the writer; the producer meets it in its next put() or
 * in finish().
 */
#include "util/WriteBehind.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kodrun {

WriteBehind::WriteBehind(Sink sink, std::size_t buffers)
    : sink_(std::move(sink)), capacity_(std::max<std::size_t>(buffers, 1)) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // put() writes through.
    }
}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void WriteBehind::put(std::string_view piece) {
    if (!thread_.joinable()) {
        sink_(piece);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || queued_.size() < capacity_; });
    if (failure_)
        std::rethrow_exception(failure_);
    std::string buffer;
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    // Made for a single producer: the lock is open between the capacity check and the push, so two
    // producers could both pass the check and overfill the queue.
    lock.unlock();
    buffer.assign(piece);  // copied outside the lock; the writer goes on meanwhile
    lock.lock();
    queued_.push_back(std::move(buffer));
    lock.unlock();
    changed_.notify_all();
}

void WriteBehind::finish() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // Read without the lock, since the join has already made the writer's last store visible here.
    if (failure_)
        std::rethrow_exception(failure_);
}

void WriteBehind::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || ending_ || !queued_.empty(); });
        if (stopping_ || failure_)
            return;
        if (queued_.empty()) {
            // ending_ counts only once the queue is empty, whereas stopping_ above leaves at once
            // with pieces still queued.
            if (ending_)
                return;
            continue;
        }
        std::string piece = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        std::exception_ptr failed;
        try {
            sink_(piece);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        if (failed) {
            failure_ = failed;
            queued_.clear();
            changed_.notify_all();
            return;
        }
        spare_.push_back(std::move(piece));
        changed_.notify_all();
    }
}

}  // namespace kodrun
