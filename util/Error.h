#pragma once
// Errors raised by the helpers and the platform layer. Every raised error carries the text
// that the default error display shows, byte for byte (CP1251).
#include <stdexcept>
#include <string>

namespace kodrun {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A run-time input/output error: "File not found", "File access denied", "Disk full",
// "I/O error %d", ... with the system code it came from.
class InOutError : public Error {
  public:
    InOutError(const std::string& message, int code) : Error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// The text of the run-time input/output error for a system error code (errno).
std::string InOutErrorText(int errnoCode);
[[noreturn]] void RaiseInOutError(int errnoCode);

}  // namespace kodrun
