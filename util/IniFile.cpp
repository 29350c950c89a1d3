/*
 * Keeps a settings file as its raw bytes plus an index of its lines, so that an edit changes one
 * line or adds what is missing and leaves the other bytes as they were. Parsing builds the index,
 * a lookup finds section and key in it, and reading or setting a value works from the positions
 * found. Those positions are offsets into the bytes, so the index must be rebuilt after an edit.
 * The free functions load the whole file on each call, and a write goes through the atomic writer
 * only when the bytes changed.
 */
#include "util/IniFile.h"

#include <cerrno>
#include <memory>

#include "os/Env.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/FileUtils.h"
#include "util/StringUtils.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Case is ignored for ASCII letters only; all other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Names and values never carry a line break into the file.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (IsLineBreak(c))
            c = ' ';
    }
    return out;
}

// Breaks become blanks before the trim, so a name with a break at its end loses it. The result is
// a copy because the trimmed view points into a temporary.
std::string CleanName(std::string_view name) {
    return std::string(TrimView(OneLine(name)));
}

enum class Load { Read, Missing, Unreadable };

// Reads a settings file whole. Only a plain file is read; a missing file, or one whose
// folder part is not a folder, counts as missing.
Load ReadSettingsFile(const std::string& fileName, std::string& bytes) {
    bytes.clear();
    std::unique_ptr<kodrun::os::File> file;
    const int code =
        kodrun::os::Env::Default().openFile(fileName, kodrun::os::OpenMode::Read, 0, file);
    if (code != 0)
        return code == ENOENT || code == ENOTDIR ? Load::Missing : Load::Unreadable;
    kodrun::os::FileInfo info;
    if (file->info(info) != 0 || info.kind != kodrun::os::FileKind::Regular)
        return Load::Unreadable;
    char block[16384];
    for (;;) {
        std::size_t got = 0;
        // After a failure here the buffer holds only part of the file, so callers must not use it
        // when the result is Unreadable.
        if (file->read(block, sizeof block, got) != 0)
            return Load::Unreadable;
        if (got == 0)
            return Load::Read;
        bytes.append(block, got);
    }
}

[[noreturn]] void RaiseUnableToWrite(const std::string& fileName) {
    throw kodrun::Error("Unable to write to " + fileName);
}

}  // namespace

namespace kodrun {

IniFile::IniFile(std::string bytes) : bytes_(std::move(bytes)) {
    parse();
}

void IniFile::parse() {
    lines_.clear();
    // The byte order mark is skipped so that a header on the first line is recognised, but it
    // stays in the bytes and the offsets count it.
    std::size_t pos =
        bytes_.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    while (pos < bytes_.size()) {
        Line line{pos, pos, pos, Kind::Other, {}, 0};
        while (line.end < bytes_.size() && !IsLineBreak(bytes_[line.end]))
            ++line.end;
        // The end stops before the line break and next lies after it; they are equal only for a
        // last line without a break, which setValue tests for.
        line.next = line.end;
        if (line.next < bytes_.size()) {
            const bool crlf = bytes_[line.next] == '\r' && line.next + 1 < bytes_.size() &&
                              bytes_[line.next + 1] == '\n';
            line.next += crlf ? 2 : 1;
        }
        const std::string_view text(bytes_.data() + line.start, line.end - line.start);
        const std::string_view body = TrimView(text);
        // The last bracket closes a header, so "[a]b]" names the section "a]b" and text after that
        // bracket is ignored. Without a closing bracket the line can still be an entry.
        const auto close = body.find_last_of(']');
        const auto equals = text.find('=');
        if (!body.empty() && body.front() == '[' && close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = std::string(TrimView(body.substr(1, close - 1)));
        } else if (equals != std::string_view::npos) {
            line.kind = Kind::Entry;
            line.name = std::string(TrimView(text.substr(0, equals)));
            line.equals = line.start + equals;
        }
        lines_.push_back(std::move(line));
        pos = lines_.back().next;
    }
}

IniFile::Found IniFile::find(std::string_view section, std::string_view key) const {
    Found found;
    std::size_t i = 0;
    for (; i < lines_.size(); ++i) {
        // The first section of that name is the one used; a later one with the same name is not
        // searched.
        if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, section))
            break;
    }
    if (i == lines_.size())
        return found;
    found.section = i;
    // Starting at the header gives a section without entries a place for its first one, right
    // below it.
    found.lastInSection = i;
    for (++i; i < lines_.size() && lines_[i].kind != Kind::Section; ++i) {
        const Line& line = lines_[i];
        // Blank lines do not move this position, so a new entry lands above the blank lines that
        // separate the section from the next.
        if (!TrimView(std::string_view(bytes_).substr(line.start, line.end - line.start)).empty())
            found.lastInSection = i;
        if (!found.entry && line.kind == Kind::Entry && SameName(line.name, key))
            found.entry = i;
    }
    return found;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Found found = find(CleanName(section), CleanName(key));
    if (!found.entry)
        return std::nullopt;
    const Line& line = lines_[*found.entry];
    std::string_view text =
        TrimView(std::string_view(bytes_).substr(line.equals + 1, line.end - line.equals - 1));
    // One matching pair of quotes is removed, which keeps blanks inside them; the size test leaves
    // a lone quote character as it is.
    if (text.size() >= 2 && text.front() == text.back() &&
        (text.front() == '"' || text.front() == '\'')) {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text.substr(0, kIniMaxValueRead));
}

bool IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sectionName = CleanName(section);
    const std::string keyName = CleanName(key);
    const std::string text = OneLine(value);
    const std::string before = bytes_;
    const Found found = find(sectionName, keyName);
    if (found.entry) {
        const Line& line = lines_[*found.entry];
        // The name keeps the file's spelling and the line break is untouched: setting "Key = 1" to
        // 2 gives "Key=2".
        bytes_.replace(line.start, line.end - line.start, line.name + "=" + text);
    } else if (found.section) {
        const Line& last = lines_[found.lastInSection];
        std::string insert = keyName + "=" + text + std::string(kLineEnd);
        if (last.next == last.end)  // the file ends without a line break
            insert.insert(0, kLineEnd);
        bytes_.insert(last.next, insert);
    } else {
        // After a mark with no text behind it the header must follow directly, since a break there
        // would leave an empty first line.
        const bool bomOnly = bytes_ == kByteOrderMark;
        if (!bytes_.empty() && !bomOnly && !IsLineBreak(bytes_.back()))
            bytes_ += kLineEnd;
        bytes_ += "[" + sectionName + "]" + std::string(kLineEnd) + keyName + "=" + text +
                  std::string(kLineEnd);
    }
    if (bytes_ == before)
        return false;
    parse();
    return true;
}

}  // namespace kodrun

// The default stands when the file is missing or unreadable or has no such entry. Arguments are
// taken by value, so the output may be the same string as one of them.
void ReadIniString(std::string fileName, std::string section, std::string key,
                   std::string defaultValue, std::string& output) {
    output = defaultValue.substr(0, kIniMaxValueRead);
    std::string bytes;
    if (ReadSettingsFile(fileName, bytes) == Load::Read) {
        if (auto stored = kodrun::IniFile(std::move(bytes)).value(section, key))
            output = std::move(*stored);
    }
    TrimInPlace(output);
}

void WriteIniString(std::string fileName, std::string section, std::string key, std::string value) {
    // Line breaks become blanks first, so that a break at either end is trimmed like a blank
    // and the stored value has no blanks around it.
    value = OneLine(value);
    TrimInPlace(value);
    std::string bytes;
    // An unreadable file must stop the write, or its contents would be replaced by this one entry.
    // A missing file goes on with empty bytes and is created.
    if (ReadSettingsFile(fileName, bytes) == Load::Unreadable)
        RaiseUnableToWrite(fileName);
    kodrun::IniFile ini(std::move(bytes));
    if (!ini.setValue(section, key, value))
        return;  // the file holds this value already
    try {
        // Only a regular file (or a new one) is a settings file: one that became a device or
        // a FIFO since it was read gets nothing.
        kodrun::AtomicFileWriter writer(fileName);
        if (writer.writesThrough())
            RaiseUnableToWrite(fileName);
        writer.write(ini.bytes());
        writer.commit();
    } catch (const kodrun::Error&) {
        // Creation, write and commit errors, and the refusal above, all reach the caller as this
        // one message.
        RaiseUnableToWrite(fileName);
    }
}

void WriteIniStringChecked(std::string fileName, std::string section, std::string key,
                           std::string value) {
    // When the probe file cannot be created the value is dropped without an error; past that
    // check, a failed write still raises.
    if (IsDriveWritable(fileName))
        WriteIniString(std::move(fileName), std::move(section), std::move(key), std::move(value));
}
