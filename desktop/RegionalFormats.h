#pragma once
// Date and time texts in the user's regional formats: the short date format, a blank and the
// long time format, with the time-zone tokens left out of the time format. At exactly
// midnight the time part is left out.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace kodrun {

// The locale's short date format.
QString ShortDateFormat(const QLocale& locale);
// The locale's long time format without its time-zone tokens (and the blanks before them).
QString LongTimeFormat(const QLocale& locale);
// The format with every unquoted run of 't' removed, together with the blanks that joined it
// to the rest; quoted literals stay as they are.
QString WithoutTimeZoneTokens(const QString& format);

// "short date" + " " + "long time", or the short date alone at exactly 00:00:00.000.
QString DateTimeText(const QDateTime& when, const QLocale& locale = QLocale::system());

}  // namespace kodrun
