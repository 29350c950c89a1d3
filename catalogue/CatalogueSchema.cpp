/*
 * Holds the table that describes the three record sets and answers questions from it. Schema()
 * hands out one row, PacketFieldsFor() turns a row into the field list of a packet, and
 * HasFieldsOf() checks a given list against a row. The table is built on first use, stays constant
 * and is shared by reference, so a field added to it takes effect in the written list and in the
 * check together.
 */
#include "catalogue/CatalogueSchema.h"

#include <algorithm>

namespace kodrun {

namespace {

FieldDef Float(const char* name) {
    return FieldDef{name, FieldKind::Float, 0};
}
FieldDef Str(const char* name, std::uint32_t size) {
    return FieldDef{name, FieldKind::String, size};
}

std::string Upper(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return upper;
}

// The rows stand in the order of the CatalogueSet values, because Schema() uses the value as the
// index: Groups is 1 and has to be the second row.
const std::array<SetSchema, 3>& All() {
    static const std::array<SetSchema, 3> all = {
        SetSchema{CatalogueSet::Topics,
                  "ClientDataSetTop",
                  "DataSetProviderTop",
                  "NUMPP",
                  "Top.cds",
                  "Top_.cds",
                  {Float("NUMPP"), Float("CODE"), Str("NAMEMAX", 64)},
                  false},
        SetSchema{CatalogueSet::Groups,
                  "ClientDataSetObj",
                  "DataSetProviderObj",
                  "NUMPP",
                  "Obj.cds",
                  "Obj_.cds",
                  {Float("NUMPP"), Float("CODE"), Float("CODETOP"), Str("NAMEMAX", 64)},
                  false},
        SetSchema{
            CatalogueSet::Functions,
            "ClientDataSetFunc",
            "DataSetProviderFunc",
            "FUNCNAME0",
            "Func.cds",
            "Func_.cds",
            {Float("NUMPP"), Float("CODE"), Float("CODEOBJ"), Float("CODETOP"), Str("FUNCNAME", 96),
             FieldDef{"FUNCDATE", FieldKind::Date, 0}, Str("FUNCVERS", 12), Str("FUNCAUTHOR", 32),
             Str("PRIM", 96), Str("FUNCNAME0", 96), FieldDef{"FUNCTEXT", FieldKind::Memo, 0},
             FieldDef{"FUNCINFO", FieldKind::Memo, 0}},
            true},
    };
    return all;
}

}  // namespace

const SetSchema& Schema(CatalogueSet set) {
    return All()[static_cast<std::size_t>(set)];
}

FieldDef IdThisFieldDef() {
    return FieldDef{"IDTHIS", FieldKind::String, 20};
}

std::vector<FieldDef> PacketFieldsFor(CatalogueSet set, bool withIdThis) {
    const SetSchema& schema = Schema(set);
    std::vector<FieldDef> out;
    for (const FieldDef& f : schema.fields) {
        out.push_back(f);
        // For the functions this makes IDTHIS the fifth field, between CODETOP and FUNCNAME. The
        // set's own list stays without it.
        if (withIdThis && schema.carriesIdThis && f.name == "CODETOP") {
            out.push_back(IdThisFieldDef());
        }
    }
    return out;
}

bool HasFieldsOf(const std::vector<FieldDef>& fields, CatalogueSet set) {
    const SetSchema& schema = Schema(set);
    std::vector<bool> seen(schema.fields.size(), false);
    bool idThisSeen = false;
    for (const FieldDef& f : fields) {
        const std::string name = Upper(f.name);
        std::size_t i = 0;
        while (i < schema.fields.size() && schema.fields[i].name != name) {
            ++i;
        }
        // An unknown name leaves i at the schema's size. A name that comes twice fails on seen[i],
        // so the two lists need no comparison of their lengths.
        if (i < schema.fields.size()) {
            if (seen[i] || schema.fields[i].kind != f.kind) {
                return false;
            }
            seen[i] = true;
        } else if (schema.carriesIdThis && name == IdThisFieldDef().name && !idThisSeen &&
                   f.kind == FieldKind::String) {
            idThisSeen = true;
        } else {
            return false;
        }
    }
    // Strange and repeated fields have already returned false; what can still be wrong is a field
    // the list lacks, whose mark was not set.
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

}  // namespace kodrun
