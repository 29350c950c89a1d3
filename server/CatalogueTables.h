#pragma once
// The catalogue's three tables in the server's database: one per record set, with the
// packet's fields as columns (IDTHIS included for the functions) and the provider that
// serves it.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueSchema.h"

namespace kodrun::server {

enum class CatalogueTable { Topics = 0, Groups = 1, Functions = 2 };
inline constexpr std::array<CatalogueTable, 3> kCatalogueTables = {
    CatalogueTable::Topics, CatalogueTable::Groups, CatalogueTable::Functions};

struct CatalogueTableInfo {
    CatalogueTable id;
    std::string table;             // "topics", "groups", "functions"
    std::string fileName;          // "Top.cds", "Obj.cds", "Func.cds"
    const SetSchema* schema;       // the record set it serves
    std::vector<FieldDef> fields;  // the packet's fields, in column order
};

const CatalogueTableInfo& TableInfo(CatalogueTable id);
// The table served by a provider ("DataSetProviderTop", ...; ASCII case-blind); nullptr when
// there is none.
const CatalogueTableInfo* TableForProvider(std::string_view provider);

}  // namespace kodrun::server
