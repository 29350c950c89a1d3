#pragma once
// Settings-file reader and writer with Windows private-profile behaviour: CP1251 bytes,
// CRLF, case-blind section and key lookups, stored spelling kept on replace, new keys at the
// end of their section, new sections at the end of the file, atomic rewrite, at most 2047
// characters read.
#include <string>

inline constexpr std::size_t kIniMaxValueRead = 2047;

// The output receives the trimmed value, or the trimmed default for a missing file, section
// or key.
void ReadIniString(std::string fileName, std::string section, std::string key,
                   std::string defaultValue, std::string& output);
// Raises kodrun::Error("Unable to write to " + fileName) when the write is refused.
void WriteIniString(std::string fileName, std::string section, std::string key,
                    std::string value);
// WriteIniString when IsDriveWritable(fileName); otherwise nothing.
void WriteIniStringChecked(std::string fileName, std::string section, std::string key,
                           std::string value);
