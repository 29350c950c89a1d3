/*
 * Turns errno values into fixed message texts and throws them as InOutError; several codes share
 * one text, so the exception also carries the original number.
 */
#include "util/Error.h"

#include <cerrno>

namespace kodrun {

std::string InOutErrorText(int errnoCode) {
    switch (errnoCode) {
        case ENOENT:
            return "File not found";
        case ENOTDIR:
            return "Path not found";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return "File access denied";
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "Disk full";
        // Ungrouped codes show their number: EIO, 5 on Linux, gives "I/O error 5".
        default:
            return "I/O error " + std::to_string(errnoCode);
    }
}

void RaiseInOutError(int errnoCode) {
    throw InOutError(InOutErrorText(errnoCode), errnoCode);
}

}  // namespace kodrun
