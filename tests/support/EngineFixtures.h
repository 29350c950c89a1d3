/*
 * Turns short row structs into packets, one record per row in the order given, and dumps packets
 * as text that shows any difference in options, field definitions or values. Topics and groups are
 * filled by field index and so depend on the order PacketFieldsFor returns, while functions look
 * up each position by name.
 */
#pragma once
// Small fixtures of the engine tests: a temporary folder, file bytes, and packets of the
// catalogue's three sets built from short tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/CatalogueSets.h"
#include "engine/Packet.h"
#include "tests/support/TempFolder.h"

namespace kodrun::test {

using TempDir = TempFolder;

struct TopicRow {
    double numpp;
    double code;
    std::string name;
};

// codetop holds the code of the topic the group belongs to; nothing here checks that such a topic
// exists.
struct GroupRow {
    double numpp;
    double code;
    double codetop;
    std::string name;
};

// Holds just the values that differ between test functions; FunctionsPacket supplies the number,
// date and version as constants and derives the identifier and full name.
struct FunctionRow {
    double code;
    double codeobj;
    double codetop;
    std::string name0;  // FUNCNAME0, the sort key
    std::string text;   // FUNCTEXT
};

// The options go to the builder unchanged and reappear in the first line of Dump, so packets with
// equal rows but different options compare as different.
inline Packet TopicsPacket(const std::vector<TopicRow>& rows, std::uint32_t options = 0) {
    PacketBuilder b(PacketFieldsFor(CatalogueSet::Topics, false), options);
    for (const TopicRow& r : rows) {
        b.beginRecord();
        b.setFloat(0, r.numpp);
        b.setFloat(1, r.code);
        b.setText(2, r.name);
        b.endRecord();
    }
    return b.finish();
}

inline Packet GroupsPacket(const std::vector<GroupRow>& rows) {
    PacketBuilder b(PacketFieldsFor(CatalogueSet::Groups, false));
    for (const GroupRow& r : rows) {
        b.beginRecord();
        b.setFloat(0, r.numpp);
        b.setFloat(1, r.code);
        b.setFloat(2, r.codetop);
        b.setText(3, r.name);
        b.endRecord();
    }
    return b.finish();
}

// Functions with IDTHIS (after CODETOP), as the server delivers them.
inline Packet FunctionsPacket(const std::vector<FunctionRow>& rows) {
    const std::vector<FieldDef> fields = PacketFieldsFor(CatalogueSet::Functions, true);
    PacketBuilder b(fields);
    // Finds a field's position by its name. An unknown name throws with that name as the message,
    // so a changed field list stops the test instead of putting values into the wrong column.
    auto at = [&](const char* name) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == name)
                return i;
        }
        throw std::logic_error(name);
    };
    for (const FunctionRow& r : rows) {
        b.beginRecord();
        // Every record gets number 1, so NUMPP says nothing about the order of these rows.
        b.setFloat(at("NUMPP"), 1);
        b.setFloat(at("CODE"), r.code);
        b.setFloat(at("CODEOBJ"), r.codeobj);
        b.setFloat(at("CODETOP"), r.codetop);
        // The cast gives "ID1001" for code 1001.0; std::to_string on the double itself would give
        // "ID1001.000000".
        b.setText(at("IDTHIS"), "ID" + std::to_string(static_cast<long long>(r.code)));
        // The escapes are raw single-byte text that goes into the packet as it stands, so name0
        // must already be in the packet's encoding too.
        b.setText(at("FUNCNAME"), "\xD4\xF3\xED\xEA\xF6\xE8\xFF " + r.name0 + "()");
        b.setDate(at("FUNCDATE"), 19000);
        b.setText(at("FUNCVERS"), "8.3.1");
        b.setText(at("FUNCNAME0"), r.name0);
        b.setText(at("FUNCTEXT"), r.text);
        b.endRecord();
    }
    return b.finish();
}

// Every value of every record, as text, for comparing two packets.
inline std::string Dump(const Packet& p) {
    std::ostringstream s;
    s << "options=" << p.options() << "\n";
    for (const FieldDef& f : p.fields())
        s << f.name << ':' << FieldKindName(f.kind) << ':' << f.size << ' ';
    s << '\n';
    for (std::size_t r = 0; r < p.recordCount(); ++r) {
        for (std::size_t f = 0; f < p.fields().size(); ++f) {
            if (p.isNull(r, f)) {
                s << "<null>|";
                continue;
            }
            switch (p.fields()[f].kind) {
                case FieldKind::Float: {
                    const double v = p.floatValue(r, f);
                    // The bit pattern is printed instead of a rounded decimal, so even 0.0 and
                    // -0.0 differ; 1.0 appears as 3ff0000000000000. The stream is set back to
                    // decimal afterwards because the dates share it.
                    std::uint64_t bits;
                    std::memcpy(&bits, &v, 8);
                    s << std::hex << bits << std::dec << '|';
                    break;
                }
                case FieldKind::Date:
                    s << p.dateValue(r, f) << '|';
                    break;
                default:
                    // The brackets make an empty text "[]", distinct from "<null>".
                    s << '[' << p.textValue(r, f) << "]|";
            }
        }
        s << '\n';
    }
    return s.str();
}

}  // namespace kodrun::test
