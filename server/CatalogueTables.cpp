/*
 * Describes the three catalogue tables once, from the record set schemas, and finds them by id or
 * by provider name.
 */
#include "server/CatalogueTables.h"

#include "catalogue/CatalogueSchema.h"
#include "server/AsciiCaseBlind.h"

namespace kodrun::server {

namespace {

CatalogueTableInfo Make(CatalogueTable id, const char* table, CatalogueSet set) {
    return CatalogueTableInfo{id, table, Schema(set).fileName, &Schema(set),
                              PacketFieldsFor(set, true)};
}

const std::array<CatalogueTableInfo, 3>& All() {
    // Built on first use and kept until the program ends, so the references and pointers handed
    // out stay valid. The entries must stand in the order of the enum values, because TableInfo()
    // uses the id as the index.
    static const std::array<CatalogueTableInfo, 3> all = {
        Make(CatalogueTable::Topics, "topics", CatalogueSet::Topics),
        Make(CatalogueTable::Groups, "groups", CatalogueSet::Groups),
        Make(CatalogueTable::Functions, "functions", CatalogueSet::Functions),
    };
    return all;
}

}  // namespace

const CatalogueTableInfo& TableInfo(CatalogueTable id) {
    return All()[static_cast<std::size_t>(id)];
}

const CatalogueTableInfo* TableForProvider(std::string_view provider) {
    for (const CatalogueTableInfo& info : All()) {
        if (EqualsAsciiCaseBlind(info.schema->providerName, provider)) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace kodrun::server
