#pragma once
// A byte stream to the application server, as the client connection sees it: send, receive,
// close, and a wait for the stream to become ready that another thread can cut short. The TCP
// implementation is wire/TcpTransport.h; another (TLS, a pipe) would be one more class.
//
// One thread uses a transport at a time, except wake(), which any thread may call.
#include <cstddef>

namespace kodrun::wire {

class Transport {
  public:
    enum class Ready {
        Yes,       // the wait's condition holds (or the stream has failed: the next call says how)
        TimedOut,  // nothing within the time given
        Woken,     // wake() was called (once per call of wake(), however many waits follow)
    };

    virtual ~Transport() = default;

    // Sends what the stream takes now, without waiting; 0 when it takes nothing now. Raises
    // Error("Error reading from socket") when the peer has gone, else the socket error text.
    virtual std::size_t sendSome(const char* data, std::size_t size) = 0;
    // Receives what has arrived, without waiting, up to `size` bytes; 0 when nothing has.
    // Raises as sendSome, the end of the stream included (the peer has gone).
    virtual std::size_t receiveSome(char* data, std::size_t size) = 0;
    // Waits until the stream can be read (or written, when `write`), for at most `timeoutMs`
    // (negative: without a limit).
    virtual Ready wait(bool write, int timeoutMs) = 0;
    // Makes a wait under way, or the next one, return Woken. Thread-safe.
    virtual void wake() = 0;
    // Ends the stream; sends and receives fail afterwards.
    virtual void close() = 0;
};

}  // namespace kodrun::wire
