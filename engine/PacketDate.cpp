// Dates as days since 1970-01-01 and their "YYYY-MM-DD" text (proleptic Gregorian calendar).
#include <charconv>
#include <cstdio>

#include "engine/PacketImpl.h"
#include "util/CivilDate.h"

namespace kodrun {

namespace {

bool ParseUnsigned(std::string_view text, unsigned& out) {
    if (text.empty())
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

std::string FormatDate(DateDays days) {
    const CivilDate date = CivilFromDays(days);
    const std::int64_t y = date.year;
    const unsigned m = date.month;
    const unsigned d = date.day;
    char buf[32];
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
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(y, month))
        return false;
    const std::int64_t z = DaysFromCivil(y, month, day);
    if (z < INT32_MIN || z > INT32_MAX)
        return false;
    days = static_cast<DateDays>(z);
    return true;
}

}  // namespace kodrun
