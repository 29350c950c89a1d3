#pragma once
// Asks the user for a folder. The dialog itself is passed in, so that this routine stays free
// of any windowing toolkit: the program passes the folder-selection dialog of its user seam,
// tests pass a script.
#include <functional>
#include <optional>
#include <string>

// Shows the folder dialog starting at the given folder (empty: the process's current folder)
// and returns the text of its folder-name box on OK, nullopt on Cancel. It may raise (an
// accepted name that is empty or has no folder part cannot be created).
using FolderDialog = std::function<std::optional<std::string>(const std::string& startFolder)>;

// 1. The folder is trimmed; a folder that does not exist becomes empty.
// 2. The dialog is shown, starting there.
// 3. Cancel: false, the folder holds the value of step 1.
// 4. OK: the chosen folder in standard form (NormalizeFolder) is stored in the argument, and
//    the result tells whether that folder exists.
bool SelectFolder(std::string& folder, const FolderDialog& dialog);
