#pragma once
// The running program's file name as the system reports the first element of its command
// line: folder removed, extension kept ("Dezezivav", or "Dezezivav.exe" on Windows). It names
// the single-instance marker and gives the default application title, so a copy of the
// program file under another name is another program for both.
#include <string>

namespace kodrun {

// The file name part of a path: everything after the last separator ('/', and '\\' too on
// Windows).
std::string FileNamePart(const std::string& path);

// The bytes of the running program's file name (UTF-8 on Linux).
std::string ProgramFileNameBytes();

}  // namespace kodrun
