#pragma once
// The server's log: one line per event on stderr, "YYYY-MM-DD HH:MM:SS Vizivozez: text",
// written with a single write so that lines never interleave.
#include <string>

namespace kodrun::server {

void LogLine(const std::string& text);
// The text as a log line shows it: control bytes (a peer's names may hold line breaks) are
// written as \xNN, so that one event always stays one line.
std::string LogSafeText(const std::string& text);

}  // namespace kodrun::server
