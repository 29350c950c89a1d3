/*
 * Turns day counts into date text and back, with the form deciding how the year is signed and how
 * many digits it may have. Writing splits the count into a civil date and pads each part with
 * zeros. Reading takes off the sign, finds the end of the year at the first dash left, then checks
 * layout, year width, digits, calendar and 32-bit range, and sets the result only after the last
 * check.
 */
#include "util/DateText.h"

#include <limits>

#include "util/CivilDate.h"

namespace kodrun {

namespace {

constexpr std::size_t kMinYearDigits = 4;
constexpr std::size_t kMaxPacketYearDigits = 8;
constexpr std::size_t kMaxJsonLinesYearDigits = 12;

// Digits come out lowest first, so they are buffered and written backwards after the padding. The
// width is a minimum: 7 at width 2 gives "07", 12345 at width 4 stays whole.
void AppendDigits(std::string& out, std::uint64_t v, std::size_t width) {
    char buf[24];
    std::size_t n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (std::size_t i = n; i < width; ++i)
        out.push_back('0');
    while (n > 0)
        out.push_back(buf[--n]);
}

// Overflow is not checked here: the caller has already capped the year at 12 digits, which 64 bits
// hold.
bool ParseDigits(std::string_view s, std::uint64_t& v) {
    if (s.empty())
        return false;
    v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

}  // namespace

void AppendDateText(std::int32_t days, DateTextForm form, std::string& out) {
    const CivilDate d = CivilFromDays(days);
    if (d.year < 0)
        out.push_back('-');
    else if (d.year > 9999 && form == DateTextForm::JsonLines)
        out.push_back('+');
    AppendDigits(out, static_cast<std::uint64_t>(d.year < 0 ? -d.year : d.year), kMinYearDigits);
    out.push_back('-');
    AppendDigits(out, d.month, 2);
    out.push_back('-');
    AppendDigits(out, d.day, 2);
}

std::string DateText(std::int32_t days, DateTextForm form) {
    std::string out;
    AppendDateText(days, form, out);
    return out;
}

bool ParseDateText(std::string_view s, DateTextForm form, std::int32_t& days) {
    bool negative = false;
    bool sign = false;
    if (!s.empty() && (s[0] == '-' || (s[0] == '+' && form == DateTextForm::JsonLines))) {
        negative = s[0] == '-';
        sign = true;
        s.remove_prefix(1);
    }
    const std::size_t yearDigits = s.find('-');
    // Exactly "-MM-DD" must follow the year, which also keeps the fixed offsets below inside the
    // text.
    if (yearDigits == std::string_view::npos || s.size() != yearDigits + 6 ||
        s[yearDigits + 3] != '-')
        return false;
    const bool yearFits =
        form == DateTextForm::Packet
            ? yearDigits >= kMinYearDigits && yearDigits <= kMaxPacketYearDigits
            : (sign ? yearDigits >= kMinYearDigits && yearDigits <= kMaxJsonLinesYearDigits
                    : yearDigits == kMinYearDigits);
    if (!yearFits)
        return false;
    std::uint64_t y = 0, m = 0, d = 0;
    if (!ParseDigits(s.substr(0, yearDigits), y) || !ParseDigits(s.substr(yearDigits + 1, 2), m) ||
        !ParseDigits(s.substr(yearDigits + 4, 2), d))
        return false;
    const std::int64_t year =
        negative ? -static_cast<std::int64_t>(y) : static_cast<std::int64_t>(y);
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(year, static_cast<unsigned>(m)))
        return false;
    // Held in 64 bits for the range test: year 99999999 passes the width check, but its day count
    // is about 36.5 billion.
    const std::int64_t n = DaysFromCivil(year, static_cast<unsigned>(m), static_cast<unsigned>(d));
    if (n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max())
        return false;
    days = static_cast<std::int32_t>(n);
    return true;
}

}  // namespace kodrun
