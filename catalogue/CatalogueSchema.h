#pragma once
// The catalogue's three record sets as data: their fields (name, kind, size), sort fields,
// providers and files, and what the server's packets of each carry. How the window shows them
// (labels, widths, which fields are shown) is kept apart, in catalogue/CatalogueSets.h. No Qt:
// the server and cds use this too.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/Packet.h"

namespace kodrun {

enum class CatalogueSet : std::size_t { Topics = 0, Groups = 1, Functions = 2 };
inline constexpr std::array<CatalogueSet, 3> kCatalogueSets = {
    CatalogueSet::Topics, CatalogueSet::Groups, CatalogueSet::Functions};

struct SetSchema {
    CatalogueSet set;
    std::string componentName;     // "ClientDataSetTop": the prefix of the set's errors
    std::string providerName;      // "DataSetProviderTop"
    std::string sortField;         // "NUMPP"
    std::string fileName;          // the working copy, "Top.cds"
    std::string backupName;        // its backup, "Top_.cds"
    std::vector<FieldDef> fields;  // in the set's order
    // The server's packets of this set carry IDTHIS (string 20) after CODETOP, a field the
    // set does not define and carries along (the functions).
    bool carriesIdThis = false;
};

const SetSchema& Schema(CatalogueSet set);

// IDTHIS, string 20.
FieldDef IdThisFieldDef();

// The packet field list of a set as the server and the tools write it: the set's fields in
// order, with IDTHIS after CODETOP where the set carries it and `withIdThis` asks for it.
std::vector<FieldDef> PacketFieldsFor(CatalogueSet set, bool withIdThis);

// True when the fields are exactly the set's: each of its fields once, by name (ASCII letter
// case ignored) and kind, in any order, and nothing else but IDTHIS (a string) where the set
// carries it. String sizes are not compared.
bool HasFieldsOf(const std::vector<FieldDef>& fields, CatalogueSet set);

}  // namespace kodrun
