#pragma once
// Facts of the platform the program is built for.

namespace kodrun::os {

#ifdef _WIN32
// The line break of text handed to other programs (the clipboard's plain text).
inline constexpr const char kTextLineBreak[] = "\r\n";
// The separator of the folders of a path.
inline constexpr char kPathSep = '\\';
// Whether a backslash separates folders too (besides the slash).
inline constexpr bool kBackslashSeparates = true;
// Whether file names that differ only in letter case name one file.
inline constexpr bool kFileNamesIgnoreCase = true;
#else
inline constexpr const char kTextLineBreak[] = "\n";
inline constexpr char kPathSep = '/';
inline constexpr bool kBackslashSeparates = false;
inline constexpr bool kFileNamesIgnoreCase = false;
#endif

}  // namespace kodrun::os
