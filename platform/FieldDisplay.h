#pragma once
// Shown values: a float in general number format with up to 15 significant digits and the
// locale's decimal separator (whole numbers without a fraction); a date in the locale's short
// date format; an empty value of any field as empty text.
#include <QLocale>
#include <QString>

#include "platform/ClientDataSet.h"

namespace kodrun {

QString FieldDisplayText(const ClientDataSet& set, std::size_t row, std::size_t field,
                         const QLocale& locale = QLocale());
QString FormatFloatForDisplay(double value, const QLocale& locale);

}  // namespace kodrun
