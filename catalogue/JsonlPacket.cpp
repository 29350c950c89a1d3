/*
 * Turns packets into JSON Lines and back. Writing goes through AppendJsonlRecord, which shares
 * AppendJsonString, AppendFloat and AppendDate with the single-value functions; PacketToJsonl
 * gathers the lines in a buffer and writes them in large blocks. Reading takes two steps in
 * JsonlReader: readAll checks the lines and stores their values as cells plus one text arena, then
 * build fixes the field layout and feeds the cells to a PacketBuilder. The split is needed because
 * an IDTHIS key on any line, even the last, changes the layout of the whole packet. The first bad
 * line ends the read with an Error, so no partial packet comes out.
 */
#include "catalogue/JsonlPacket.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "catalogue/CatalogueSchema.h"
#include "util/Cp1251.h"
#include "util/DateText.h"

namespace kodrun {

namespace {

using nlohmann::json;

// Below this magnitude every whole double is exact and fits std::int64_t, so the cast in
// AppendFloat loses nothing.
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53
constexpr std::size_t kFlushBytes = 1 << 20;

// Bytes above 0x7F stay as they are and the locale plays no part, so only ASCII letters match
// without regard to case.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

// Appends CP1251 text as the body of a JSON string (UTF-8, escapes for '"', '\' and C0
// controls).
void AppendJsonString(std::string_view cp1251, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Bytes that need no escape are converted in runs, not one at a time. For the text a"b the
    // quote at index 1 flushes a and sets runStart to 2, and the call after the loop flushes b.
    std::size_t runStart = 0;
    auto flushRun = [&](std::size_t end) {
        if (end > runStart)
            AppendUtf8FromCp1251(cp1251.substr(runStart, end - runStart), out);
    };
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        const auto c = static_cast<unsigned char>(cp1251[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        flushRun(i);
        runStart = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
        }
    }
    flushRun(cp1251.size());
    out.push_back('"');
}

void AppendFloat(double v, std::string& out) {
    char buf[64];
    std::to_chars_result r;
    if (!std::isfinite(v)) {
        throw Error(std::string("the value ") + (std::isnan(v) ? "NaN" : "infinity") +
                    " has no JSON form");
    }
    // Has to come before the whole-number branch, where the cast to an integer would drop the
    // sign.
    if (v == 0 && std::signbit(v)) {
        out += "-0.0";  // "-0" would read back as the integer 0
        return;
    }
    // Whole numbers go through an integer because the shortest form of a double may use an
    // exponent: 100000.0 would come out as 1e+05, and here it is 100000. A value such as 0.1, or
    // one of 2^53 and above, takes the other branch.
    if (v == std::trunc(v) && std::fabs(v) < kExactIntegerLimit) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
    } else {
        r = std::to_chars(buf, buf + sizeof buf, v);
    }
    // to_chars adds no terminating zero, so r.ptr marks the end. The shortest form of a double
    // takes at most 24 characters, well within buf.
    out.append(buf, r.ptr);
}

void AppendDate(DateDays days, std::string& out) {
    AppendDateText(days, DateTextForm::JsonLines, out);
}

// ---- reading ---------------------------------------------------------------------------

// "a string", "a number", ... for messages.
std::string KindOf(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::binary:
            return "binary data";
        case json::value_t::discarded:
            return "nothing";
        default:
            return "a number";
    }
}

// One non-empty value of one record, held until build knows the final layout. The field's kind
// decides whether number, date or the text pair counts. Text is kept as offset and length because
// arena_ may move in memory as it grows, which would break a pointer or view.
struct Cell {
    std::uint32_t field;  // index into the packet's field list
    double number = 0;
    DateDays date = 0;
    std::size_t textOffset = 0;  // into the text arena
    std::size_t textLength = 0;
};

class JsonlReader {
  public:
    explicit JsonlReader(CatalogueSet set) : set_(Schema(set)) {
        base_ = PacketFieldsFor(set, false);
        for (std::size_t i = 0; i < base_.size(); ++i) {
            byUpperName_.emplace_back(AsciiUpper(base_[i].name), i);
        }
        // One past the last base field, so it clashes with none of them; finalIndex in build has
        // an extra slot for it.
        idThisIndex_ = base_.size();  // a pseudo index until the final layout is known
    }

    void readAll(std::istream& in) {
        std::string line;
        std::size_t lineNo = 0;
        while (std::getline(in, line)) {
            // Blank lines count too, so the number in a message is the one a text editor shows.
            ++lineNo;
            if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
                line.erase(0, 3);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            readLine(line, lineNo);
        }
        // The normal end of input sets eof and fail; bad means that reading itself broke off.
        // Without this test a cut-off input would pass for a complete one.
        if (in.bad())
            throw Error("cannot read the input");
    }

    // Maps the provisional indices in the cells to final ones. With base fields A, CODETOP, B and
    // an IDTHIS key in a set that carries it, finalIndex holds 0, 1 and 3 for the base fields and
    // 2 in slot 3, the pseudo index.
    Packet build() const {
        std::vector<FieldDef> fields;
        std::vector<std::uint32_t> finalIndex(base_.size() + 1);
        const bool afterCodeTop = set_.carriesIdThis;
        for (std::size_t i = 0; i < base_.size(); ++i) {
            finalIndex[i] = static_cast<std::uint32_t>(fields.size());
            fields.push_back(base_[i]);
            if (hasIdThis_ && afterCodeTop && AsciiUpper(base_[i].name) == "CODETOP") {
                finalIndex[idThisIndex_] = static_cast<std::uint32_t>(fields.size());
                fields.push_back(IdThisFieldDef());
            }
        }
        // An unchanged count means that the loop above inserted no IDTHIS, so it goes last.
        if (hasIdThis_ && fields.size() == base_.size()) {
            finalIndex[idThisIndex_] = static_cast<std::uint32_t>(fields.size());
            fields.push_back(IdThisFieldDef());
        }
        std::vector<FieldKind> kinds;
        for (const FieldDef& f : fields)
            kinds.push_back(f.kind);

        PacketBuilder builder(fields);
        for (std::size_t r = 0; r < recordStarts_.size(); ++r) {
            // A record's cells run up to the start of the next record, or to the end of cells_ for
            // the last one. A line {} gives an empty range and still makes a record, with no field
            // set.
            const std::size_t end =
                r + 1 < recordStarts_.size() ? recordStarts_[r + 1] : cells_.size();
            builder.beginRecord();
            for (std::size_t c = recordStarts_[r]; c < end; ++c) {
                const Cell& cell = cells_[c];
                const std::size_t f = finalIndex[cell.field];
                switch (kinds[f]) {
                    case FieldKind::Float:
                        builder.setFloat(f, cell.number);
                        break;
                    case FieldKind::Date:
                        builder.setDate(f, cell.date);
                        break;
                    case FieldKind::String:
                    case FieldKind::Memo:
                        builder.setText(
                            f, std::string_view(arena_).substr(cell.textOffset, cell.textLength));
                        break;
                }
            }
            builder.endRecord();
        }
        return builder.finish();
    }

  private:
    [[noreturn]] static void Fail(std::size_t lineNo, const std::string& field,
                                  const std::string& what) {
        std::string msg = "line " + std::to_string(lineNo);
        if (!field.empty())
            msg += ", field " + field;
        throw Error(msg + ": " + what);
    }

    static std::string ParseErrorText(const json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error ..."
        std::string text = e.what();
        const std::size_t column = text.find("column ");
        const std::size_t colon = text.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos)
            text = text.substr(colon + 2);
        return "not valid JSON at column " + std::to_string(e.byte) + ": " +
               Cp1251FromUtf8Lossy(text);
    }

    void readLine(const std::string& line, std::size_t lineNo) {
        json obj;
        // The parser keeps the last of repeated keys; a repeated key is refused instead.
        keysSeen_.clear();
        const json::parser_callback_t refuseRepeatedKeys = [&](int depth, json::parse_event_t event,
                                                               json& parsed) {
            // Depth 1 means the keys of the record's own object. Deeper keys need no check, as
            // readValue accepts no object or array as a value.
            if (event == json::parse_event_t::key && depth == 1) {
                const std::string& key = parsed.get_ref<const std::string&>();
                // Compared in upper case because "Name" and "NAME" are different keys to the
                // parser but the same field here.
                if (!keysSeen_.insert(AsciiUpper(key)).second) {
                    Fail(lineNo, "", "key \"" + Cp1251FromUtf8Lossy(key) + "\" given twice");
                }
            }
            return true;
        };
        try {
            obj = json::parse(line, refuseRepeatedKeys);
        } catch (const json::parse_error& e) {
            Fail(lineNo, "", ParseErrorText(e));
        } catch (const json::exception& e) {
            // A number too large for a double, and the like.
            std::string text = e.what();
            const std::size_t bracket = text.find("] ");
            if (bracket != std::string::npos)
                text.erase(0, bracket + 2);
            Fail(lineNo, "", "not valid JSON: " + Cp1251FromUtf8Lossy(text));
        }
        if (!obj.is_object())
            Fail(lineNo, "", "expected a JSON object, got " + KindOf(obj));
        recordStarts_.push_back(cells_.size());
        // A json object is sorted by key, so values come in key order, not in the order of the
        // line or the layout. That does no harm, since build sets fields by index, but of several
        // bad values the first by key is reported.
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const std::string upper = AsciiUpper(it.key());
            // IDTHIS starts out with the pseudo index. A base field of that name would replace it
            // in the loop below; hasIdThis_ then stays unset and no second IDTHIS is added.
            std::size_t index = idThisIndex_;
            bool found = upper == "IDTHIS";
            for (const auto& [name, i] : byUpperName_) {
                if (name == upper) {
                    index = i;
                    found = true;
                    break;
                }
            }
            if (!found) {
                Fail(lineNo, "",
                     "unknown key \"" + Cp1251FromUtf8Lossy(it.key()) +
                         "\": " + set_.componentName + " has no such field");
            }
            if (index == idThisIndex_)
                hasIdThis_ = true;
            const FieldDef& def = index == idThisIndex_ ? idThisDef_ : base_[index];
            readValue(it.value(), def, static_cast<std::uint32_t>(index), lineNo);
        }
    }

    void readValue(const json& v, const FieldDef& def, std::uint32_t index, std::size_t lineNo) {
        // An empty value gets no cell at all, so build does not set the field, just as for a
        // missing key.
        if (v.is_null())
            return;  // an empty value
        Cell cell{index};
        switch (def.kind) {
            case FieldKind::Float:
                if (!v.is_number()) {
                    Fail(lineNo, def.name, "expected a number or null, got " + KindOf(v));
                }
                cell.number = v.get<double>();
                if (!std::isfinite(cell.number))
                    Fail(lineNo, def.name, "number out of range");
                break;
            case FieldKind::Date: {
                if (!v.is_string()) {
                    Fail(lineNo, def.name,
                         "expected a date \"YYYY-MM-DD\" or null, got " + KindOf(v));
                }
                const std::string& s = v.get_ref<const std::string&>();
                if (s.empty())
                    return;
                if (!ParseJsonlDate(s, cell.date)) {
                    Fail(lineNo, def.name,
                         "\"" + Cp1251FromUtf8Lossy(s) +
                             "\" is not a calendar date of the form "
                             "YYYY-MM-DD");
                }
                break;
            }
            case FieldKind::String:
            case FieldKind::Memo: {
                if (!v.is_string()) {
                    Fail(lineNo, def.name, "expected a string or null, got " + KindOf(v));
                }
                const std::string& s = v.get_ref<const std::string&>();
                Cp1251Failure failure;
                if (!Cp1251FromUtf8(s, scratch_, &failure)) {
                    if (failure.kind == Cp1251Failure::Kind::InvalidUtf8) {
                        Fail(lineNo, def.name, "malformed UTF-8");
                    }
                    Fail(lineNo, def.name,
                         "character " + CodePointName(failure.codePoint) + " has no CP1251 form");
                }
                // scratch_ is CP1251 with one byte per character, so size() counts characters; the
                // UTF-8 length of s would count a Cyrillic letter as two. A string that fills the
                // field exactly passes, and a memo has no limit here.
                if (def.kind == FieldKind::String && scratch_.size() > def.size) {
                    Fail(lineNo, def.name,
                         std::to_string(scratch_.size()) + " characters, longer than the field's " +
                             std::to_string(def.size));
                }
                if (scratch_.empty())
                    return;  // "" is an empty value, as null is
                cell.textOffset = arena_.size();
                cell.textLength = scratch_.size();
                arena_ += scratch_;
                break;
            }
        }
        cells_.push_back(cell);
    }

    const SetSchema& set_;
    std::vector<FieldDef> base_;
    std::vector<std::pair<std::string, std::size_t>> byUpperName_;
    FieldDef idThisDef_ = IdThisFieldDef();
    std::size_t idThisIndex_ = 0;
    bool hasIdThis_ = false;
    std::set<std::string> keysSeen_;
    std::vector<Cell> cells_;
    std::vector<std::size_t> recordStarts_;  // first cell of every record
    std::string arena_;
    std::string scratch_;
};

}  // namespace

std::string JsonlString(std::string_view cp1251) {
    std::string out;
    AppendJsonString(cp1251, out);
    return out;
}

std::string JsonlFloat(double value) {
    std::string out;
    AppendFloat(value, out);
    return out;
}

std::string JsonlDate(DateDays days) {
    std::string out;
    AppendDate(days, out);
    return out;
}

bool ParseJsonlDate(std::string_view s, DateDays& days) {
    return ParseDateText(s, DateTextForm::JsonLines, days);
}

// If a float cannot be written, the Error leaves out ending in a partial record. PacketToJsonl
// does not pass that on, because its buffer is dropped with the exception; blocks written earlier
// remain in the stream.
void AppendJsonlRecord(const Packet& packet, std::size_t record, std::string& out) {
    const auto& fields = packet.fields();
    out.push_back('{');
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (f)
            out.push_back(',');
        AppendJsonString(fields[f].name, out);
        out.push_back(':');
        switch (fields[f].kind) {
            case FieldKind::Float:
                if (packet.isNull(record, f)) {
                    out += "null";
                } else {
                    // AppendFloat knows neither record nor field, so both are added here; the
                    // message counts records from 1.
                    try {
                        AppendFloat(packet.floatValue(record, f), out);
                    } catch (const Error& e) {
                        throw Error("record " + std::to_string(record + 1) + ", field " +
                                    fields[f].name + ": " + e.what());
                    }
                }
                break;
            case FieldKind::Date:
                if (packet.isNull(record, f)) {
                    out += "null";
                } else {
                    out.push_back('"');
                    AppendDate(packet.dateValue(record, f), out);
                    out.push_back('"');
                }
                break;
            case FieldKind::String:
            case FieldKind::Memo:
                AppendJsonString(packet.textValue(record, f), out);
                break;
        }
    }
    out += "}\n";
}

void PacketToJsonl(const Packet& packet, std::ostream& out) {
    std::string buf;
    // The buffer is below kFlushBytes before each append, so with twice that reserved a record of
    // up to 1 MiB fits without reallocating.
    buf.reserve(kFlushBytes * 2);
    for (std::size_t r = 0; r < packet.recordCount(); ++r) {
        AppendJsonlRecord(packet, r, buf);
        if (buf.size() >= kFlushBytes) {
            out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
            buf.clear();
        }
    }
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

Packet PacketFromJsonl(std::istream& in, CatalogueSet set) {
    JsonlReader reader(set);
    reader.readAll(in);
    return reader.build();
}

}  // namespace kodrun
