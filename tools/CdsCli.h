#pragma once
// Shared pieces of the cds subcommands: argument parsing, the named sets, and the error
// guard that turns an error into a message on stderr and an exit status.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/CatalogueSchema.h"
#include "engine/Packet.h"
#include "util/Error.h"

namespace kodrun {

// Wrong arguments: the message and the subcommand's usage line go to stderr, status 2.
class UsageError : public Error {
  public:
    using Error::Error;
};

// An error about a named file: printed as "cds NAME: FILE: message". The file name is kept
// apart because it is UTF-8 on the terminal while the message is CP1251.
class FileContextError : public Error {
  public:
    FileContextError(std::string file, const std::string& message)
        : Error(message), file_(std::move(file)) {}
    const std::string& file() const { return file_; }

  private:
    std::string file_;
};

struct CdsArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--set" -> "topics"

    bool has(const std::string& option) const { return options.count(option) != 0; }
    const std::string& option(const std::string& name) const { return options.at(name); }
};

// Splits argv[1..] into positional arguments and the given options, each taking a value
// ("--set X" or "--set=X"). "--" ends the options. Raises UsageError for an unknown option,
// a missing value, a repeated option, or a positional count other than `positionals`.
CdsArgs ParseCdsArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
                     std::size_t positionals);

// "topics", "groups", "functions" -> the set; UsageError otherwise.
CatalogueSet SetByName(const std::string& name);

// An error text as UTF-8 for the terminal. Errors carry CP1251 text; a text that already is
// valid UTF-8 (such as one holding a UTF-8 file name and nothing else beyond ASCII) is kept.
std::string TerminalText(const std::string& message);

// Runs `body` and returns its status. An error is printed as "cds NAME: message" on stderr
// (status 1; usage errors add the usage line, status 2).
int RunCdsCommand(const std::string& name, const std::string& usage,
                  const std::function<int()>& body);

// Reads FILE for a one-shot command through a read-only mapping (ReadPacketFileMapped), after
// arming the report of a file cut short by another program meanwhile ("cds NAME: FILE changed
// while being read", status 1). Raises the engine's errors as they come.
Packet ReadMappedInput(const std::string& command, const std::string& path);
// The same for a command that prints the packet: a damaged or 0-byte file is an error about
// that file (FileContextError).
Packet ReadMappedPacketToPrint(const std::string& command, const std::string& path);

// Reads FILE as ReadMappedInput does, but hands the packet to `work` before its checksum has
// been checked (MappedPacketFile): the bytes are hashed on the calling thread from the moment
// they are mapped, while the packet is decoded and `work` runs on a thread of their own (on
// the calling thread afterwards when no thread can be had). Returns once both are done. A failed
// decode raises the engine's error for the file (a checksum mismatch before a damaged structure);
// else a checksum mismatch (PacketError) is raised in place of anything `work` raised, so a damaged
// file is told as such first; else `work`'s own exception comes out.
// Nothing `work` found may be shown before this returns. The open's own errors (Error,
// PacketError for a file read at once) come out before `work` runs.
void ReadMappedInputCheckedAlongside(const std::string& command, const std::string& path,
                                     const std::function<void(Packet&)>& work);

// Parses a whole decimal number in [0, max]; UsageError naming `what` otherwise.
std::uint64_t ParseCount(const std::string& text, const std::string& what, std::uint64_t max);

}  // namespace kodrun
