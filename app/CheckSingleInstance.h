#pragma once
// The single-instance guard: only one copy of the program runs under a given program file
// name. A copy of the program file under another name is another program.
#include <QString>

// True when this process is the first one with this program file name (the marker was
// created now); false otherwise. With ShowWarning true it tells the user why it returns false,
// in the plain message box whose caption is the default title (the application title is not
// set yet). When no application object exists, one is made for the box alone.
bool CheckSingleInstance(bool ShowWarning);

// The same for a given program file name (folder removed, extension kept).
bool CheckSingleInstanceNamed(const QString& programFileName, bool ShowWarning);
