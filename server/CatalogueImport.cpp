/*
 * Puts the guard against an empty catalogue in front of the database replacement, so a refused
 * import never creates or touches the file.
 */
#include "server/CatalogueImport.h"

#include "server/CatalogueDb.h"
#include "util/Error.h"

namespace kodrun::server {

void RefuseEmptyCatalogue(const Packet& functions, const std::string& functionsName,
                          const ImportOptions& options) {
    // A packet with fields but no records counts as empty too.
    if (options.allowEmpty || (!functions.empty() && functions.recordCount() > 0)) {
        return;
    }
    throw Error(functionsName +
                " holds no functions: an empty catalogue would empty the catalogue of every "
                "client that refreshes (give --allow-empty to import it all the same)");
}

long long ImportCatalogue(const std::string& dbPath, const std::array<const Packet*, 3>& inputs,
                          const std::array<std::string, 3>& names, const ImportOptions& options) {
    // A null functions packet passes here and is reported by replaceCatalogue() as "no packet",
    // even when an empty catalogue is allowed.
    if (inputs[2] != nullptr) {
        RefuseEmptyCatalogue(*inputs[2], names[2], options);
    }
    CatalogueDb db(dbPath, SqliteConnection::Mode::ReadWriteCreate);
    return db.replaceCatalogue(inputs, names);
}

}  // namespace kodrun::server
