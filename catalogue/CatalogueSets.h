#pragma once
// The catalogue's three record sets: topics, groups and functions, with their fields,
// display labels, widths, visibility, sort fields and provider names.
#include "engine/ClientDataSet.h"

namespace kodrun {

DataSetSpec TopicsSetSpec();     // ClientDataSetTop, DataSetProviderTop, sorted on NUMPP
DataSetSpec GroupsSetSpec();     // ClientDataSetObj, DataSetProviderObj, sorted on NUMPP
DataSetSpec FunctionsSetSpec();  // ClientDataSetFunc, DataSetProviderFunc, sorted on FUNCNAME0

// The field IDTHIS (string 20) that the server delivers with the functions, between CODETOP
// and FUNCNAME; the client defines no field for it and carries it along.
FieldDef IdThisFieldDef();

// The packet field list of a set as the server and the tools write it: the set's fields in
// order, with IDTHIS after CODETOP for the functions.
std::vector<FieldDef> PacketFieldsFor(const DataSetSpec& spec, bool withIdThis);

// Working-copy file names.
inline constexpr const char* kTopFile = "Top.cds";
inline constexpr const char* kObjFile = "Obj.cds";
inline constexpr const char* kFuncFile = "Func.cds";

}  // namespace kodrun
