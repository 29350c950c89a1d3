#pragma once
// Texts of socket errors as the user sees them:
// "Windows socket error: <text> (<code>), on API '<call>'", with the C locale's text for
// the code whatever the process locale is.
#include <string>

namespace kodrun::wire {

// For an errno value.
std::string SocketErrorText(int errnoCode, const char* api);
// For a failed getaddrinfo (its EAI code; EAI_SYSTEM takes the errno saved with it).
std::string LookupErrorText(int eaiCode, int savedErrno, const char* api);

[[noreturn]] void RaiseSocketError(int errnoCode, const char* api);

}  // namespace kodrun::wire
