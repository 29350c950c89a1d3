/*
 * Works out the running program's file name and keeps it for the life of the process. The path
 * comes from the module on Windows, elsewhere from the command line. The folder is then stripped
 * in one shared step.
 */
#include "os/ProgramFileName.h"

#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>  // program_invocation_name
#endif

namespace kodrun {

// A path without a separator comes back whole; one that ends in a separator gives an empty name.
std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string FirstCommandLineElement() {
#ifdef _WIN32
    const auto WideToUtf8 = [](const wchar_t* wide, DWORD length) {
        // This first call only measures; with an explicit length no terminating NUL is counted.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), out.data(), size,
                                nullptr, nullptr);
        return out;
    };
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return WideToUtf8(buffer, length);
#else
    // The kernel's copy of argv: the first element ends at the first NUL byte.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string first;
    if (cmdline && std::getline(cmdline, first, '\0') && !first.empty()) {
        return first;
    }
    return program_invocation_name ? program_invocation_name : std::string();
#endif
}

}  // namespace

std::string ProgramFileNameBytes() {
    // Computed on the first call; later calls return copies.
    static const std::string name = FileNamePart(FirstCommandLineElement());
    return name;
}

}  // namespace kodrun
