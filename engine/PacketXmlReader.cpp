// Reading the packet's XML form. Text is taken byte for byte (the form is CP1251 and only
// character references are decoded); anything that is not exactly the form is an error.
#include <pugixml.hpp>

#include <charconv>
#include <cstring>

#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"

namespace kodrun {

namespace pf = packet_format;

namespace {

[[noreturn]] void Invalid(const std::string& what) {
    throw PacketError("XML packet is invalid: " + what);
}

bool ParseU32(const char* text, std::uint32_t& out) {
    const char* end = text + std::strlen(text);
    if (text == end)
        return false;
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

bool ParseFloat(const char* text, double& out) {
    const char* end = text + std::strlen(text);
    if (text == end)
        return false;
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// Element children of a node; any text between them is an error.
template <class Fn>
void ForEachElement(pugi::xml_node parent, Fn fn) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            fn(n);
        else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            Invalid(std::string("text inside <") + parent.name() + ">");
    }
}

void CheckAttributes(pugi::xml_node node, std::initializer_list<const char*> allowed) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        bool ok = false;
        for (const char* name : allowed)
            ok = ok || std::strcmp(a.name(), name) == 0;
        if (!ok)
            Invalid(std::string("unexpected attribute '") + a.name() + "' of <" + node.name() +
                    ">");
    }
}

FieldKind KindByName(const char* name) {
    for (FieldKind k : {FieldKind::Float, FieldKind::String, FieldKind::Date, FieldKind::Memo}) {
        if (std::strcmp(FieldKindName(k), name) == 0)
            return k;
    }
    Invalid(std::string("unknown field kind '") + name + "'");
}

std::vector<FieldDef> ReadFields(pugi::xml_node fieldsNode) {
    std::vector<FieldDef> fields;
    ForEachElement(fieldsNode, [&](pugi::xml_node e) {
        if (std::strcmp(e.name(), pf::kXmlField) != 0)
            Invalid(std::string("unexpected element <") + e.name() + "> in <" + pf::kXmlFields +
                    ">");
        CheckAttributes(e, {pf::kXmlFieldNameAttr, pf::kXmlFieldKindAttr, pf::kXmlFieldSizeAttr});
        FieldDef def;
        def.name = e.attribute(pf::kXmlFieldNameAttr).value();
        def.kind = KindByName(e.attribute(pf::kXmlFieldKindAttr).value());
        const pugi::xml_attribute size = e.attribute(pf::kXmlFieldSizeAttr);
        if (def.kind == FieldKind::String) {
            if (!size || !ParseU32(size.value(), def.size))
                Invalid("field '" + def.name + "' needs a size");
        } else if (size) {
            Invalid("field '" + def.name + "' takes no size");
        }
        fields.push_back(std::move(def));
    });
    try {
        ValidateFieldDefs(fields);
    } catch (const PacketError& e) {
        Invalid(e.what());
    }
    return fields;
}

int FieldByName(const std::vector<FieldDef>& fields, const char* name) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (EqualsIgnoreAsciiCase(fields[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

void ReadRecord(pugi::xml_node rec, const std::vector<FieldDef>& fields, PacketBuilder& builder,
                std::vector<char>& seen) {
    builder.beginRecord();
    std::fill(seen.begin(), seen.end(), 0);
    for (pugi::xml_attribute a = rec.first_attribute(); a; a = a.next_attribute()) {
        const int f = FieldByName(fields, a.name());
        if (f < 0)
            Invalid(std::string("record value of unknown field '") + a.name() + "'");
        if (seen[f])
            Invalid("two values of field '" + fields[f].name + "' in one record");
        seen[f] = 1;
        const char* text = a.value();
        switch (fields[f].kind) {
            case FieldKind::Float: {
                double v;
                if (!ParseFloat(text, v))
                    Invalid("'" + std::string(text) + "' is not a number (field '" +
                            fields[f].name + "')");
                builder.setFloat(f, v);
                break;
            }
            case FieldKind::Date: {
                DateDays d;
                if (!ParseDate(text, d))
                    Invalid("'" + std::string(text) + "' is not a date (field '" + fields[f].name +
                            "')");
                builder.setDate(f, d);
                break;
            }
            case FieldKind::String:
            case FieldKind::Memo:
                if (fields[f].kind == FieldKind::String && std::strlen(text) > fields[f].size)
                    Invalid("value of field '" + fields[f].name + "' is longer than " +
                            std::to_string(fields[f].size) + " characters");
                builder.setText(f, text);
                break;
        }
    }
    builder.endRecord();
}

}  // namespace

Packet DecodeXmlPacket(PacketBytes bytes) {
    char* data = bytes.data();
    std::size_t start = 0;
    while (start < bytes.size && std::strchr(" \t\r\n", data[start]) && data[start] != '\0')
        ++start;
    if (start == bytes.size || data[start] != '<')
        throw PacketError("Not a data packet");

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(data, bytes.size, pugi::parse_escapes, pugi::encoding_utf8);
    if (!parsed)
        throw PacketError(std::string("XML packet is malformed: ") + parsed.description() +
                          " at offset " + std::to_string(parsed.offset));
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), pf::kXmlRoot) != 0)
        throw PacketError("Not a data packet");
    CheckAttributes(root, {pf::kXmlVersionAttr, pf::kXmlOptionsAttr});
    std::uint32_t version = 0;
    const char* versionText = root.attribute(pf::kXmlVersionAttr).value();
    if (!ParseU32(versionText, version))
        Invalid("no version");
    if (version != pf::kVersion)
        throw PacketError(std::string("Packet version ") + versionText + " is not supported");
    std::uint32_t options = 0;
    const pugi::xml_attribute optionsAttr = root.attribute(pf::kXmlOptionsAttr);
    if (optionsAttr && !ParseU32(optionsAttr.value(), options))
        Invalid("bad options");

    pugi::xml_node fieldsNode, recordsNode;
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

    const std::vector<FieldDef> fields = ReadFields(fieldsNode);
    PacketBuilder builder(fields, options);
    std::vector<char> seen(fields.size());
    ForEachElement(recordsNode, [&](pugi::xml_node rec) {
        if (std::strcmp(rec.name(), pf::kXmlRecord) != 0)
            Invalid(std::string("unexpected element <") + rec.name() + "> in <" + pf::kXmlRecords +
                    ">");
        ForEachElement(rec, [](pugi::xml_node e) {
            Invalid(std::string("unexpected element <") + e.name() + "> in a record");
        });
        ReadRecord(rec, fields, builder, seen);
    });
    return builder.finish();
}

}  // namespace kodrun
