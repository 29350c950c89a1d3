/*
 * Turns field values into the text that controls show. CurrentFieldDisplayText finds the current
 * row and hands over to FieldDisplayText, which picks a conversion by the field's kind: floats are
 * built digit by digit in FormatFloatForDisplay, dates go through the locale, strings and memos
 * are decoded from CP1251. A position out of range or a null value gives empty text, while a field
 * name that is not in the set makes BoundFieldIndex throw.
 */
#include "controls/FieldDisplay.h"

#include <QDate>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "exchange/UserText.h"
#include "util/Error.h"

namespace kodrun {

namespace {

constexpr int kSignificantDigits = 15;
// Below this magnitude, and from 10^15 up, the number is written with an exponent.
constexpr int kLowestFixedExponent = -5;

// Day 0 is 1 January 1970, so 31 gives 1 February 1970; negative counts reach earlier dates.
QDate DateOfDays(DateDays days) {
    return QDate(1970, 1, 1).addDays(days);
}

}  // namespace

QString FormatFloatForDisplay(double value, const QLocale& locale) {
    if (std::isnan(value)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    }
    // Catches -0.0 as well, so a zero is shown without a minus sign.
    if (value == 0) {
        return QStringLiteral("0");
    }
    // The value rounded to 15 significant digits, "d.dddddddddddddde[+-]x": std::to_chars
    // writes it the same way whatever the C library's locale, so the shown text depends on the
    // regional formats alone.
    char buf[64];
    const std::to_chars_result written =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                      kSignificantDigits - 1);
    const std::string_view scientific(buf, static_cast<std::size_t>(written.ptr - buf));
    const std::size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is skipped: "e+03" is read from "03",
    // "e-04" from "-04".
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), exponent);
    std::string digits;
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    // 1500 arrives as 1.50000000000000e+03 and leaves the digits "15"; the zeros its whole part
    // needs are put back below.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    const QString point = locale.decimalPoint();
    QString text;
    if (value < 0) {
        text += locale.negativeSign();
    }
    const int count = static_cast<int>(digits.size());
    // The exponent is taken after rounding, so 999999999999999.9 carries to 1.00000000000000e+15
    // and is shown as 1E15.
    if (exponent >= kLowestFixedExponent && exponent < kSignificantDigits) {
        if (exponent >= 0) {
            // 1234.5 has exponent 3 and digits "12345": four go before the separator and one
            // after. 1500 has only two digits, so the loop pads two zeros and no separator
            // follows.
            const int whole = exponent + 1;
            for (int i = 0; i < whole; ++i) {
                text += QLatin1Char(i < count ? digits[i] : '0');
            }
            if (count > whole) {
                text += point;
                text += QLatin1String(digits.data() + whole, count - whole);
            }
        } else {
            text += QLatin1Char('0');
            text += point;
            // 0.00012 has exponent -4 and digits "12", so three zeros stand between the separator
            // and the digits.
            text += QString(-exponent - 1, QLatin1Char('0'));
            text += QLatin1String(digits.data(), count);
        }
    } else {
        text += QLatin1Char(digits[0]);
        if (count > 1) {
            text += point;
            text += QLatin1String(digits.data() + 1, count - 1);
        }
        text += QLatin1Char('E');
        if (exponent < 0) {
            text += locale.negativeSign();
        }
        text += QString::number(std::abs(exponent));
    }
    return text;
}

QString FieldDisplayText(const ClientDataSet& set, std::size_t row, std::size_t field,
                         const QLocale& locale) {
    // The order matters: row and field are checked against the set's bounds before isNull and the
    // getters use them.
    if (!set.active() || row >= set.recordCount() || field >= set.fieldCount() ||
        set.isNull(row, field)) {
        return QString();
    }
    switch (set.field(field).spec().kind) {
        case FieldKind::Float:
            return FormatFloatForDisplay(set.floatValue(row, field), locale);
        case FieldKind::Date:
            return locale.toString(DateOfDays(set.dateValue(row, field)), QLocale::ShortFormat);
        case FieldKind::String:
        case FieldKind::Memo:
            break;
    }
    return FromCp1251(set.textValue(row, field));
}

QString CurrentFieldDisplayText(const ClientDataSet& set, std::size_t field,
                                const QLocale& locale) {
    const int row = set.active() ? set.recNo() : -1;
    // Tested while still signed, because -1 cast to size_t would become a huge row number.
    if (row < 0) {
        return QString();
    }
    return FieldDisplayText(set, static_cast<std::size_t>(row), field, locale);
}

std::size_t BoundFieldIndex(const ClientDataSet& set, std::string_view fieldName,
                            const QString& controlName) {
    const int index = set.fieldIndex(fieldName);
    if (index < 0) {
        throw Error(ToCp1251(controlName) + ": Field '" + std::string(fieldName) + "' not found");
    }
    return static_cast<std::size_t>(index);
}

int FieldDisplayWidth(const FieldSpec& spec, const QLocale& locale) {
    constexpr int kDefaultWidth = 10;
    if (spec.displayWidth > 0) {
        return spec.displayWidth;
    }
    switch (spec.kind) {
        case FieldKind::Date:
            // Two-digit day and month, so the text is as long as the format allows.
            return static_cast<int>(
                locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat).size());
        case FieldKind::String:
            // A string field without a size gets the same 10 characters as a float or memo.
            return spec.size > 0 ? static_cast<int>(spec.size) : kDefaultWidth;
        case FieldKind::Float:
        case FieldKind::Memo:
            break;
    }
    return kDefaultWidth;
}

}  // namespace kodrun
