/*
 * Runs the supplied dialog from a trimmed, existing start folder, then normalizes the choice
 * before checking that it exists.
 */
#include "util/SelectFolder.h"

#include "util/FileUtils.h"
#include "util/StringUtils.h"

bool SelectFolder(std::string& folder, const FolderDialog& dialog) {
    TrimCopy(folder, folder);
    if (!FolderExists(folder)) {
        folder.clear();
    }
    std::optional<std::string> chosen = dialog(folder);
    if (!chosen) {
        return false;
    }
    folder = *chosen;
    NormalizeFolder(folder);
    return FolderExists(folder);
}
