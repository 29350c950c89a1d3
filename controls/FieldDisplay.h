#pragma once
// Shown values: a float in general number format with up to 15 significant digits and the
// locale's decimal separator (whole numbers without a fraction); a date in the locale's short
// date format; an empty value of any field as empty text. The texts depend on the given locale
// alone, never on the C library's locale of the process.
#include <QLocale>
#include <QString>
#include <string_view>

#include "engine/ClientDataSet.h"

namespace kodrun {

QString FieldDisplayText(const ClientDataSet& set, std::size_t row, std::size_t field,
                         const QLocale& locale = QLocale());
QString FormatFloatForDisplay(double value, const QLocale& locale);
// A field's display width in characters: its own, else its kind's default (a float or a memo:
// 10; a string: its size; a date: the length of the locale's short date text).
int FieldDisplayWidth(const FieldSpec& spec, const QLocale& locale = QLocale());
// The shown value of a field of the current record: empty when the set is closed or empty.
QString CurrentFieldDisplayText(const ClientDataSet& set, std::size_t field,
                                const QLocale& locale = QLocale());
// The index of the field a control is bound to. Raises "<control>: Field '<name>' not found".
std::size_t BoundFieldIndex(const ClientDataSet& set, std::string_view fieldName,
                            const QString& controlName);

}  // namespace kodrun
