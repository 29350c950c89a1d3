#pragma once
// Dates as text, "YYYY-MM-DD" of the proleptic Gregorian calendar, for dates held as days
// counted from 1970-01-01 (32 bits, as the record-set packets carry them). The one date codec
// of the project, in two forms that differ only in the years beyond four digits:
// - Packet: the XML packet form and the record set's display text. A year has at least four
//   digits and "-" before it when it is negative; a year above 9999 has no sign. Reading
//   takes an optional "-", then 4 to 8 year digits.
// - JsonLines: the JSON Lines form of cds and the server's import. As above, but a year above
//   9999 has "+" before it. Reading takes exactly four year digits without a sign, or "+" or
//   "-" and at least four.
// Reading refuses anything else: other separators, blanks, a day the month does not have, a
// date whose day count does not fit in 32 bits.
#include <cstdint>
#include <string>
#include <string_view>

namespace kodrun {

enum class DateTextForm { Packet, JsonLines };

void AppendDateText(std::int32_t days, DateTextForm form, std::string& out);
std::string DateText(std::int32_t days, DateTextForm form);
// Returns false, leaving `days` alone, for a text that is not a date of the form.
bool ParseDateText(std::string_view text, DateTextForm form, std::int32_t& days);

}  // namespace kodrun
