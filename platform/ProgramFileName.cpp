/*
 * Finds the running program's path, strips the folder and keeps the resulting name for the life of
 * the process. Windows is asked for the module's path; elsewhere the command line is read from
 * /proc. Both public getters share the one cached value.
 */
#include "platform/ProgramFileName.h"

#include <QFile>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>  // program_invocation_name
#endif

namespace kodrun {

std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.find_last_of('/');
#endif
    // In "/opt/app/run" the last slash is at 8, so the result is "run". A path that ends in a
    // separator gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string FirstCommandLineElement() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return QString::fromWCharArray(buffer, static_cast<int>(length)).toStdString();
#else
    // The kernel's copy of argv: the first element ends at the first NUL byte.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string first;
    if (cmdline && std::getline(cmdline, first, '\0') && !first.empty()) {
        return first;
    }
    // Used when /proc cannot be read or its first element is empty.
    return program_invocation_name ? program_invocation_name : std::string();
#endif
}

}  // namespace

std::string ProgramFileNameBytes() {
    // Worked out on the first call; the language makes this initialisation thread-safe.
    static const std::string name = FileNamePart(FirstCommandLineElement());
    return name;
}

QString ProgramFileName() {
    return QFile::decodeName(ProgramFileNameBytes().c_str());
}

}  // namespace kodrun
