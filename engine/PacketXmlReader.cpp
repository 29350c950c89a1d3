// Reading the packet's XML form. Text is taken byte for byte (the form is CP1251); the five
// predefined entities and character references are decoded here, a character reference to
// the CP1251 byte of the character it names. Anything that is not exactly the form is an error.
#include <pugixml.hpp>

#include <charconv>
#include <cstring>

#include "util/Cp1251.h"

#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"

namespace kodrun {

namespace pf = packet_format;

namespace {

// Used for input that parses as XML but breaks the packet's form. Being noreturn, it may end
// KindByName without a return and end switch cases in DecodeXmlPacket without a break.
[[noreturn]] void Invalid(const std::string& what) {
    throw PacketError("XML packet is invalid: " + what);
}

// A character that XML lets a reference name. The C0 controls are allowed besides XML 1.0's
// characters (as XML 1.1 allows them in references): a text may hold any byte but NUL, and a
// writer can only give those bytes as references.
bool IsReferableCharacter(std::uint32_t c) {
    // The gaps are zero, the surrogates D800 to DFFF, and FFFE and FFFF. Refusing zero matters to
    // the callers that pass decoded values on as C strings: a NUL from a reference would cut the
    // text short.
    return (c >= 0x1 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The CP1251 byte of a Unicode character, or false when the code page has none.
bool Cp1251ByteOf(std::uint32_t c, char& byte) {
    // CP1251 and Unicode agree below 0x80, so the code is the byte and no conversion is needed.
    if (c < 0x80) {
        byte = static_cast<char>(c);
        return true;
    }
    // The code page table is reached through UTF-8, so the character is first encoded by hand.
    // U+0416 becomes D0 96, which converts to the single byte C6.
    std::string utf8;
    if (c < 0x800) {
        utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    } else {
        utf8 = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    std::string out;
    if (!Cp1251FromUtf8(utf8, out) || out.size() != 1)
        return false;
    byte = out[0];
    return true;
}

// An attribute's value with its references decoded: the raw bytes when there are none, else
// the decoded bytes in `buffer`. `where` names the attribute in errors.
std::string_view DecodedValue(const char* raw, std::string& buffer, const std::string& where) {
    // The result views either the parsed document or `buffer`, so it holds only until the next
    // call with the same buffer and no longer than the document.
    const std::string_view in(raw);
    std::size_t amp = in.find('&');
    if (amp == std::string_view::npos)
        return in;
    // Assigning, not appending, discards what an earlier value left, which lets ReadRecord pass
    // one buffer for all its values.
    buffer.assign(in.substr(0, amp));
    while (amp != std::string_view::npos) {
        const std::size_t semi = in.find(';', amp);
        // At most 11 characters may stand between '&' and ';'. The longest needed reference,
        // #x10FFFF, takes 8, so a few leading zeros still fit.
        if (semi == std::string_view::npos || semi - amp > 12)
            Invalid("a '&' that starts no reference in " + where);
        const std::string_view ref = in.substr(amp + 1, semi - amp - 1);
        const std::string shown = "'&" + std::string(ref) + ";'";
        if (!ref.empty() && ref[0] == '#') {
            // Only a lower-case x marks hexadecimal. In "&#X41;" the X stays among the decimal
            // digits and the reference is refused as malformed.
            const bool hex = ref.size() > 1 && ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t c = 0;
            const auto r =
                std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
            // The whole of `digits` must be consumed: "12z" stops early and 9999999999 overflows
            // 32 bits, and both are refused. The emptiness test comes first because digits[0] is
            // read last.
            if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
                (digits[0] == '+' || digits[0] == '-'))
                Invalid("malformed character reference " + shown + " in " + where);
            if (!IsReferableCharacter(c))
                Invalid("character reference " + shown + " names no XML character, in " + where);
            char byte;
            if (!Cp1251ByteOf(c, byte))
                Invalid("character reference " + shown + " names " + CodePointName(c) +
                        ", which CP1251 cannot hold, in " + where);
            // A decoded byte is not scanned again, since the search resumes after the ';'. So
            // "&#38;lt;" gives the four characters "&lt;", not "<".
            buffer.push_back(byte);
        } else if (ref == "lt") {
            buffer.push_back('<');
        } else if (ref == "gt") {
            buffer.push_back('>');
        } else if (ref == "amp") {
            buffer.push_back('&');
        } else if (ref == "quot") {
            buffer.push_back('"');
        } else if (ref == "apos") {
            buffer.push_back('\'');
        } else {
            Invalid("unknown entity " + shown + " in " + where);
        }
        // Copies the plain text up to the next reference. For "a&lt;b&gt;c" the first pass has
        // semi = 4 and next = 6, so one character, "b", is appended before the loop goes on at 6.
        const std::size_t next = in.find('&', semi + 1);
        buffer.append(in.substr(
            semi + 1, next == std::string_view::npos ? std::string_view::npos : next - semi - 1));
        amp = next;
    }
    return buffer;
}

// The decoded value of a named attribute of an element (empty when it has none).
std::string AttributeText(pugi::xml_node node, const char* name) {
    // pugixml returns a null attribute with an empty value for a missing name. A caller that must
    // tell missing from empty has to test the attribute itself, as is done for the size and the
    // options.
    const pugi::xml_attribute a = node.attribute(name);
    std::string buffer;
    return std::string(DecodedValue(
        a.value(), buffer, "attribute '" + std::string(name) + "' of <" + node.name() + ">"));
}

// Accepts plain decimal digits only, over the whole text: "", " 5", "+5" and "4294967296" all
// return false.
bool ParseU32(const char* text, std::uint32_t& out) {
    const char* end = text + std::strlen(text);
    if (text == end)
        return false;
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// from_chars ignores the locale, so the decimal separator is always a point. It also reads "inf"
// and "nan", the forms to_chars writes for such values; a leading '+' or space is refused.
bool ParseFloat(const char* text, double& out) {
    const char* end = text + std::strlen(text);
    if (text == end)
        return false;
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// Element children of a node; comments are skipped, any text or processing instruction
// between them is an error.
template <class Fn>
void ForEachElement(pugi::xml_node parent, Fn fn) {
    // Indentation between elements does not count as text, because the parser makes no node for
    // whitespace alone unless asked to.
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            fn(n);
        else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            Invalid(std::string("text inside <") + parent.name() + ">");
        else if (n.type() != pugi::node_comment)
            Invalid(std::string("a processing instruction inside <") + parent.name() + ">");
    }
}

// XML allows an attribute once per element (the parser does not check it).
void CheckNoDuplicateAttributes(pugi::xml_node node) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
            if (std::strcmp(a.name(), b.name()) == 0)
                Invalid(std::string("attribute '") + a.name() + "' given twice in <" + node.name() +
                        ">");
        }
    }
}

void CheckAttributes(pugi::xml_node node, std::initializer_list<const char*> allowed) {
    // A lookup by name returns the first match, so a repeated attribute would otherwise be dropped
    // unnoticed.
    CheckNoDuplicateAttributes(node);
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        bool ok = false;
        // Names compare exactly, case included. The list only limits what may appear: a required
        // attribute is checked by whoever reads it, and an empty list permits none.
        for (const char* name : allowed)
            ok = ok || std::strcmp(a.name(), name) == 0;
        if (!ok)
            Invalid(std::string("unexpected attribute '") + a.name() + "' of <" + node.name() +
                    ">");
    }
}

FieldKind KindByName(const char* name) {
    // Compares against the same FieldKindName texts that the writer emits, so the two directions
    // share one spelling. A missing kind arrives as empty text and ends in the error below.
    for (FieldKind k : {FieldKind::Float, FieldKind::String, FieldKind::Date, FieldKind::Memo}) {
        if (std::strcmp(FieldKindName(k), name) == 0)
            return k;
    }
    Invalid(std::string("unknown field kind '") + name + "'");
}

std::vector<FieldDef> ReadFields(pugi::xml_node fieldsNode) {
    // The order of the elements fixes each field's index, which FieldByName returns and which the
    // builder and `seen` are addressed by.
    std::vector<FieldDef> fields;
    ForEachElement(fieldsNode, [&](pugi::xml_node e) {
        if (std::strcmp(e.name(), pf::kXmlField) != 0)
            Invalid(std::string("unexpected element <") + e.name() + "> in <" + pf::kXmlFields +
                    ">");
        CheckAttributes(e, {pf::kXmlFieldNameAttr, pf::kXmlFieldKindAttr, pf::kXmlFieldSizeAttr});
        FieldDef def;
        def.name = AttributeText(e, pf::kXmlFieldNameAttr);
        def.kind = KindByName(AttributeText(e, pf::kXmlFieldKindAttr).c_str());
        const pugi::xml_attribute size = e.attribute(pf::kXmlFieldSizeAttr);
        // A size is required for String and refused for every other kind, matching what
        // EncodeXmlPacket writes.
        if (def.kind == FieldKind::String) {
            if (!size || !ParseU32(AttributeText(e, pf::kXmlFieldSizeAttr).c_str(), def.size))
                Invalid("field '" + def.name + "' needs a size");
        } else if (size) {
            Invalid("field '" + def.name + "' takes no size");
        }
        fields.push_back(std::move(def));
    });
    // Caught and raised again so that a fault in the field list carries the same XML prefix as the
    // other errors here.
    try {
        ValidateFieldDefs(fields);
    } catch (const PacketError& e) {
        Invalid(e.what());
    }
    return fields;
}

// Case is ignored for ASCII letters, so a record may spell a field differently from its
// definition. Returns -1 for an unknown name.
int FieldByName(const std::vector<FieldDef>& fields, const char* name) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (EqualsIgnoreAsciiCase(fields[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

void ReadRecord(pugi::xml_node rec, const std::vector<FieldDef>& fields, PacketBuilder& builder,
                std::vector<char>& seen, std::string& buffer) {
    builder.beginRecord();
    // `seen` is shared by all records and holds one flag per field, so it must be cleared for each
    // record.
    std::fill(seen.begin(), seen.end(), 0);
    for (pugi::xml_attribute a = rec.first_attribute(); a; a = a.next_attribute()) {
        const int f = FieldByName(fields, a.name());
        if (f < 0)
            Invalid(std::string("record value of unknown field '") + a.name() + "'");
        if (seen[f])
            Invalid("two values of field '" + fields[f].name + "' in one record");
        // Set before the empty-value test, so an empty value followed by a second one is still a
        // duplicate. As flags go by field index, "Name" and "NAME" also collide, which a
        // comparison of attribute names would not catch.
        seen[f] = 1;
        const std::string_view value =
            DecodedValue(a.value(), buffer, "field '" + fields[f].name + "'");
        if (value.empty())
            continue;  // an empty value, as a missing attribute is
        const std::string text(value);
        switch (fields[f].kind) {
            case FieldKind::Float: {
                double v;
                if (!ParseFloat(text.c_str(), v))
                    Invalid("'" + std::string(text) + "' is not a number (field '" +
                            fields[f].name + "')");
                builder.setFloat(f, v);
                break;
            }
            case FieldKind::Date: {
                DateDays d;
                if (!ParseDate(text, d))
                    Invalid("'" + text + "' is not a date (field '" + fields[f].name + "')");
                builder.setDate(f, d);
                break;
            }
            case FieldKind::String:
            case FieldKind::Memo:
                // The limit applies to the decoded CP1251 bytes, one per character: with size 3,
                // "a&lt;b" fits although it takes six characters in the file. Memo has no limit
                // here.
                if (fields[f].kind == FieldKind::String && value.size() > fields[f].size)
                    Invalid("value of field '" + fields[f].name + "' is longer than " +
                            std::to_string(fields[f].size) + " characters");
                builder.setText(f, value);
                break;
        }
    }
    builder.endRecord();
}

}  // namespace

// Checks go from the outside in: first byte, well-formedness, document shape, version, field list,
// then records. The parser writes into the bytes, so they must be in a string, buffer or grown
// block, not a read-only mapping.
Packet DecodeXmlPacket(PacketBytes bytes) {
    char* data = bytes.data();
    std::size_t start = 0;
    // strchr also finds the terminating NUL of its list, so a NUL byte has to be excluded
    // separately or it would be skipped as whitespace.
    while (start < bytes.size && std::strchr(" \t\r\n", data[start]) && data[start] != '\0')
        ++start;
    if (start == bytes.size || data[start] != '<')
        throw PacketError("Not a data packet");

    // XML has no NUL character; the parser would take one for the end of the text.
    if (const void* nul = std::memchr(data, '\0', bytes.size))
        throw PacketError("XML packet is malformed: a NUL character at offset " +
                          std::to_string(static_cast<const char*>(nul) - data));
    pugi::xml_document doc;
    // A fragment, so that text after the root element is kept (and refused below); references
    // are decoded by DecodedValue, not by the parser.
    const unsigned flags = pugi::parse_fragment | pugi::parse_declaration | pugi::parse_doctype |
                           pugi::parse_pi | pugi::parse_comments;
    // UTF-8 is the parser's own encoding, so nothing is converted and CP1251 bytes come through
    // unchanged. The nodes point into `bytes`, which as a parameter outlives `doc`.
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(data, bytes.size, flags, pugi::encoding_utf8);
    if (!parsed)
        throw PacketError(std::string("XML packet is malformed: ") + parsed.description() +
                          " at offset " + std::to_string(parsed.offset));
    // The document: an optional declaration first, one element, comments around it.
    pugi::xml_node root;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
            case pugi::node_declaration:
                if (root)
                    Invalid("content after the root element: an XML declaration");
                // Whitespace before the declaration makes no node and passes, but a comment before
                // it makes this an error.
                if (n != doc.first_child())
                    Invalid("an XML declaration that is not at the start");
                break;
            case pugi::node_comment:
                break;
            case pugi::node_element:
                if (root)
                    Invalid(std::string("content after the root element: <") + n.name() + ">");
                root = n;
                break;
            case pugi::node_doctype:
                Invalid("a document type declaration");
            case pugi::node_pi:
                Invalid(std::string("a processing instruction <?") + n.name() + "?>");
            default:
                // Text before the root, possible after a leading comment, means this is no packet
                // at all; text after it means a damaged one.
                if (!root)
                    throw PacketError("Not a data packet");
                Invalid("content after the root element: text");
        }
    }
    // In fragment mode a document without any element still parses, so the root may be null here.
    if (!root || std::strcmp(root.name(), pf::kXmlRoot) != 0)
        throw PacketError("Not a data packet");
    CheckAttributes(root, {pf::kXmlVersionAttr, pf::kXmlOptionsAttr});
    std::uint32_t version = 0;
    const std::string versionText = AttributeText(root, pf::kXmlVersionAttr);
    if (!ParseU32(versionText.c_str(), version))
        Invalid("no version");
    // Compared before the fields and records are read, so a packet of another version is reported
    // as such and not by some detail of its content.
    if (version != pf::kVersion)
        throw PacketError("Packet version " + versionText + " is not supported");
    std::uint32_t options = 0;
    const pugi::xml_attribute optionsAttr = root.attribute(pf::kXmlOptionsAttr);
    // A missing attribute means options 0, but one that is present must hold a number, so an empty
    // value is an error.
    if (optionsAttr && !ParseU32(AttributeText(root, pf::kXmlOptionsAttr).c_str(), options))
        Invalid("bad options");

    pugi::xml_node fieldsNode, recordsNode;
    // The two flags enforce exactly one field list followed by one record list; a repeat, the
    // reverse order or another element falls to the last branch.
    ForEachElement(root, [&](pugi::xml_node e) {
        if (!fieldsNode && !recordsNode && std::strcmp(e.name(), pf::kXmlFields) == 0)
            fieldsNode = e;
        else if (fieldsNode && !recordsNode && std::strcmp(e.name(), pf::kXmlRecords) == 0)
            recordsNode = e;
        else
            Invalid(std::string("unexpected element <") + e.name() + ">");
    });
    if (!fieldsNode || !recordsNode)
        Invalid(std::string("<") + pf::kXmlFields + "> and <" + pf::kXmlRecords + "> are required");
    CheckAttributes(fieldsNode, {});
    CheckAttributes(recordsNode, {});

    // The field list has to be complete before any record, because values are matched, typed and
    // limited by it.
    const std::vector<FieldDef> fields = ReadFields(fieldsNode);
    PacketBuilder builder(fields, options);
    std::vector<char> seen(fields.size());
    std::string buffer;
    ForEachElement(recordsNode, [&](pugi::xml_node rec) {
        if (std::strcmp(rec.name(), pf::kXmlRecord) != 0)
            Invalid(std::string("unexpected element <") + rec.name() + "> in <" + pf::kXmlRecords +
                    ">");
        // Values are carried in attributes only, so any child element is refused, and
        // ForEachElement itself refuses text. Comments may stay.
        ForEachElement(rec, [](pugi::xml_node e) {
            Invalid(std::string("unexpected element <") + e.name() + "> in a record");
        });
        ReadRecord(rec, fields, builder, seen, buffer);
    });
    return builder.finish();
}

}  // namespace kodrun
