/*
 * Builds the three table descriptions once, on first use, and answers lookups by id or by provider
 * name from that shared array.
 */
#include "server/CatalogueTables.h"

#include "catalogue/CatalogueSets.h"
#include "server/AsciiCaseBlind.h"

namespace kodrun::server {

namespace {

CatalogueTableInfo Make(CatalogueTable id, const char* table, const char* fileName,
                        DataSetSpec spec) {
    // Must come before the next line, which moves the spec away.
    std::vector<FieldDef> fields = PacketFieldsFor(spec, true);
    return CatalogueTableInfo{id, table, fileName, std::move(spec), std::move(fields)};
}

const std::array<CatalogueTableInfo, 3>& All() {
    // The entries stand in the order of the enum values because TableInfo() uses the id as index.
    // The array is static, so callers may keep the references and pointers they get.
    static const std::array<CatalogueTableInfo, 3> all = {
        Make(CatalogueTable::Topics, "topics", kTopFile, TopicsSetSpec()),
        Make(CatalogueTable::Groups, "groups", kObjFile, GroupsSetSpec()),
        Make(CatalogueTable::Functions, "functions", kFuncFile, FunctionsSetSpec()),
    };
    return all;
}

}  // namespace

const CatalogueTableInfo& TableInfo(CatalogueTable id) {
    return All()[static_cast<std::size_t>(id)];
}

const CatalogueTableInfo* TableForProvider(std::string_view provider) {
    for (const CatalogueTableInfo& info : All()) {
        if (EqualsAsciiCaseBlind(info.spec.providerName, provider)) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace kodrun::server
