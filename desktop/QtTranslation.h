#pragma once
// Qt's own translation of its standard dialogs and buttons (the file dialog, the context menus
// of text controls, standard message box buttons): qtbase_<language>.qm from Qt's translations
// folder, for the user's regional formats. The program's own texts never go through it.
#include <QLocale>
#include <QString>

namespace kodrun {

// Loads Qt's translation for `locale` from `folder` (empty: Qt's installed translations
// folder) and installs it in the application; the application object owns it. Returns false,
// and changes nothing, when there is no translation for the locale (an English desktop, or
// the translations package not installed). Needs the application object.
bool InstallQtTranslation(const QLocale& locale, const QString& folder = QString());

}  // namespace kodrun
