#pragma once
// The server's log: one line per event on stderr, "YYYY-MM-DD HH:MM:SS Vizivozez: text",
// written with a single write so that lines never interleave.
#include <string>

namespace kodrun::server {

void LogLine(const std::string& text);

}  // namespace kodrun::server
