#pragma once
// Settings-file reader and writer with Windows private-profile behaviour: CP1251 bytes,
// CRLF, case-blind section and key lookups, stored spelling kept on replace, new keys at the
// end of their section, new sections at the end of the file, atomic rewrite, at most 2047
// characters read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kIniMaxValueRead = 2047;

// The output receives the trimmed value, or the trimmed default for a missing file, section
// or key.
void ReadIniString(std::string fileName, std::string section, std::string key,
                   std::string defaultValue, std::string& output);
// Raises kodrun::Error("Unable to write to " + fileName) when the write is refused.
void WriteIniString(std::string fileName, std::string section, std::string key, std::string value);
// WriteIniString when IsDriveWritable(fileName); otherwise nothing.
void WriteIniStringChecked(std::string fileName, std::string section, std::string key,
                           std::string value);

namespace kodrun {

// The bytes of one settings file with the lookups and the edit of the routines above. An
// edit changes only the line it concerns or inserts one; every other byte stays as it was.
//
// Reading: a line whose first non-blank character is '[' and which holds a ']' starts a
// section named by the text between them; a line holding '=' is an entry of the section
// above it, its key before the first '=' and its value after it; every other line is kept
// but means nothing. Names and values are trimmed of blanks, one pair of matching quotes
// (' or ") around a value is removed, and there are no inline comments. CR, LF and CRLF all
// end a line; a UTF-8 byte order mark at the start is skipped. Section and key names are
// matched without regard to ASCII letter case; the first matching section, and the first
// matching key in it, count.
class IniFile {
  public:
    explicit IniFile(std::string bytes = {});

    // The value stored for the key in the section, at most kIniMaxValueRead characters;
    // nothing when the section or the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Stores the value. An existing entry keeps its key's spelling and line end and gets
    // "key=value"; a new key goes after the last non-blank line of its section, a new section
    // at the end of the file, both with CRLF. CR and LF in the names and the value become
    // blanks. Returns false when the bytes did not change.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);

    const std::string& bytes() const { return bytes_; }

  private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        std::size_t start;  // first byte of the line's text
        std::size_t end;    // one past its last byte, line end excluded
        std::size_t next;   // first byte of the following line
        Kind kind;
        std::string name;    // section name or key, trimmed
        std::size_t equals;  // entries: position of the first '='
    };
    struct Found {
        std::optional<std::size_t> section;  // index of the section's header line
        std::optional<std::size_t> entry;    // index of the key's line
        std::size_t lastInSection = 0;       // last non-blank line of the section
    };

    void parse();
    Found find(std::string_view section, std::string_view key) const;

    std::string bytes_;
    std::vector<Line> lines_;
};

}  // namespace kodrun
