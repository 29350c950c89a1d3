/*
 * Finds Qt's own translation for a locale and installs it application-wide. The application object
 * must exist first, because it becomes the translator's parent.
 */
#include "desktop/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kodrun {

QTranslator* InstallQtTranslation(const QLocale& locale, const QString& folder) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return nullptr;
    }
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(application);
    // "qtbase_ru_RU.qm", then "qtbase_ru.qm", and so on for each of the locale's UI languages.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
        // The application already owns the translator, so without this each failed load would
        // leave one behind until exit.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

}  // namespace kodrun
