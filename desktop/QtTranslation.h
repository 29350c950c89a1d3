#pragma once
// Qt's own translation of its standard dialogs and buttons (the file dialog, the context menus
// of text controls, standard message box buttons): qtbase_<language>.qm from Qt's translations
// folder, for the user's regional formats. The program's own texts never go through it.
#include <QLocale>
#include <QString>

class QTranslator;

namespace kodrun {

// Loads Qt's translation for `locale` from `folder` (empty: Qt's installed translations
// folder) and installs it in the application, which owns it; returns it. Returns nullptr, and
// changes nothing, when there is no translation for the locale (the translations package not
// installed, or a language Qt has none for) or no application object.
QTranslator* InstallQtTranslation(const QLocale& locale, const QString& folder = QString());

}  // namespace kodrun
