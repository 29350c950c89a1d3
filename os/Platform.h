#pragma once
// Facts of the platform the program is built for.

namespace kodrun::os {

// The line break of text handed to other programs (the clipboard's plain text).
#ifdef _WIN32
inline constexpr const char kTextLineBreak[] = "\r\n";
#else
inline constexpr const char kTextLineBreak[] = "\n";
#endif

}  // namespace kodrun::os
