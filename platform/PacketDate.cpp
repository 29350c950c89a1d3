// Dates as days since 1970-01-01 and their "YYYY-MM-DD" text (proleptic Gregorian calendar).
#include <charconv>
#include <cstdio>

#include "platform/PacketImpl.h"

namespace kodrun {

namespace {

// Days from civil date and back (the era-based algorithms: 400-year eras of 146097 days).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end. 1970-01-01 becomes year
    // 1969, era 4, yoe 369, doy 306, doe 135080, and the result is 0.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999, which gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 is March; 10 and 11 are January and February, which belong to the next civil year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(std::int64_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// The month must be 1 to 12, since it indexes the table.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ParseUnsigned(std::string_view text, unsigned& out) {
    if (text.empty())
        return false;
    // The whole text must be digits: from_chars takes no sign or space for an unsigned value, and
    // the end check refuses "1x".
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

std::string FormatDate(DateDays days) {
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char buf[32];
    // The sign is printed apart so that it does not use up the padding: year -5 gives "-0005".
    std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02u", y < 0 ? "-" : "",
                  static_cast<long long>(y < 0 ? -y : y), m, d);
    return buf;
}

bool ParseDate(std::string_view text, DateDays& days) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const auto dash1 = text.find('-');
    // A year has 4 to 8 digits, which fit an unsigned.
    if (dash1 == std::string_view::npos || dash1 < 4 || dash1 > 8)
        return false;
    const auto dash2 = text.find('-', dash1 + 1);
    if (dash2 != dash1 + 3 || text.size() != dash2 + 3)
        return false;
    unsigned year, month, day;
    if (!ParseUnsigned(text.substr(0, dash1), year) ||
        !ParseUnsigned(text.substr(dash1 + 1, 2), month) ||
        !ParseUnsigned(text.substr(dash2 + 1, 2), day))
        return false;
    const std::int64_t y = negative ? -static_cast<std::int64_t>(year) : year;
    // The month is tested before DaysInMonth uses it.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(y, month))
        return false;
    const std::int64_t z = DaysFromCivil(y, month, day);
    // Year 99999999 passes the digit check but lies about 36.5 billion days out, beyond 32 bits.
    // The output is untouched on failure.
    if (z < INT32_MIN || z > INT32_MAX)
        return false;
    days = static_cast<DateDays>(z);
    return true;
}

}  // namespace kodrun
