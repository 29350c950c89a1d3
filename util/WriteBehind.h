#pragma once
// Bytes made on one thread and written on another: a producer that spends processor time on
// every piece (records gathered from all over memory into a new order, say) hands each piece
// to a WriteBehind, which copies it into one of a few buffers of its own and returns; a thread
// of its own passes the pieces, in order, to the sink (a file writer waiting on the disk). The
// two then overlap instead of taking turns.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kodrun {

class WriteBehind {
  public:
    using Sink = std::function<void(std::string_view)>;

    // At most `buffers` pieces wait at a time (at least 1); put() waits while they are all
    // taken. Without a thread to be had, put() calls the sink itself. The sink must outlive
    // this object.
    explicit WriteBehind(Sink sink, std::size_t buffers = 4);
    // Without finish(): stops at once, pieces not yet written are dropped, and the thread is
    // joined; an error of the sink is dropped too (the caller is unwinding already).
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues a copy of `piece`. Once the sink has raised, raises that error (and the pieces
    // still queued are dropped), so that the producer stops early.
    void put(std::string_view piece);
    // Waits until every queued piece has been written; raises the sink's error, if any. Call
    // it once; put() is not called after it.
    void finish();

  private:
    void run();

    Sink sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queued_;  // written in this order
    std::vector<std::string> spare_;  // buffers to reuse
    std::size_t capacity_;
    bool ending_ = false;    // no more pieces: write the queue, then stop
    bool stopping_ = false;  // drop the queue and stop
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace kodrun
