#pragma once
// Conversion between record-set packets and cds JSON Lines: one JSON object per record, one
// record per line, UTF-8. Keys are the packet's field names in field order. Floats are JSON
// numbers (whole numbers below 2^53 in magnitude without a fraction, others in the shortest
// form that reads back exactly), dates "YYYY-MM-DD" (null when empty), strings and memos JSON
// strings ("" when empty), an empty float null.
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/CatalogueSchema.h"
#include "engine/Packet.h"

namespace kodrun {

// Builds a packet with the fields of `set` (PacketFieldsFor) from JSON Lines. Keys match
// field names without regard to ASCII letter case; a missing key, null, and "" for a string,
// memo or date are an empty value (so a packet's empty values come back empty, not as "");
// an IDTHIS key, which the set does not define, adds the IDTHIS string field (after CODETOP
// for the functions, last otherwise); any other unknown key is an error. Blank lines are
// skipped. Raises Error with a message naming the line (1-based) and the field for bad JSON,
// a value of the wrong JSON type, a date that is not a calendar date, a character that CP1251
// cannot hold and a string longer than its field.
Packet PacketFromJsonl(std::istream& in, CatalogueSet set);

// Writes every record of the packet, in packet order, as JSON Lines. Raises Error when a
// float holds a value JSON cannot carry (NaN or infinity). The caller checks the stream.
void PacketToJsonl(const Packet& packet, std::ostream& out);

// One record as a JSON object followed by "\n", appended to `out`.
void AppendJsonlRecord(const Packet& packet, std::size_t record, std::string& out);

// The JSON text of a value kind, for tools that print single values.
std::string JsonlString(std::string_view cp1251);  // quoted, UTF-8, escaped as above
std::string JsonlFloat(double value);              // raises Error for NaN and infinities
std::string JsonlDate(DateDays days);              // "YYYY-MM-DD"; years outside 0-9999 signed
bool ParseJsonlDate(std::string_view text, DateDays& days);  // the inverse; false if invalid

}  // namespace kodrun
