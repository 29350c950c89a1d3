/*
 * Builds one timestamped line per event and writes it to stderr, with control bytes in the event's
 * text turned into visible escapes first.
 */
#include "server/ServerLog.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace kodrun::server {

std::string LogSafeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // 0x20, so text in national letters would be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

void LogLine(const std::string& text) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + " Vizivozez: " + LogSafeText(text) + "\n";
    const char* p = line.data();
    std::size_t left = line.size();
    // A write may take only part of the line; the loop goes on from the first unsent byte and
    // gives up silently on an error.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace kodrun::server
