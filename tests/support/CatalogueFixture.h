#pragma once
// Small catalogues built in memory for the server's tests. Texts are given in UTF-8 and
// stored as CP1251.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/Packet.h"

namespace kodrun::test {

using Value = std::variant<std::monostate, double, std::string, DateDays>;
using Row = std::vector<Value>;

std::string Cp(const std::string& utf8);  // CP1251 bytes of a UTF-8 text

// A packet with the given fields and rows (std::monostate: an empty value).
Packet BuildPacket(const std::vector<FieldDef>& fields, const std::vector<Row>& rows);

// The packet fields of a table without the ones named.
std::vector<FieldDef> FieldsWithout(const std::vector<FieldDef>& fields,
                                    const std::vector<std::string>& names);

// Three topics, four groups and five functions; the functions lack FUNCNAME0 and IDTHIS
// except where said (see the .cpp).
struct SmallCatalogue {
    Packet top;
    Packet obj;
    Packet func;
};
SmallCatalogue MakeSmallCatalogue();

// Writes the catalogue as Top.cds, Obj.cds and Func.cds into `dir`.
void WriteCatalogueFiles(const SmallCatalogue& catalogue, const std::string& dir);

// All values of a packet as text, one line per record, for comparisons.
std::string Dump(const Packet& packet);

}  // namespace kodrun::test
