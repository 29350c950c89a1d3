#pragma once
// The catalogue's three record sets as the window shows them: the schema of
// catalogue/CatalogueSchema.h with each field's display label, width and visibility.
#include "catalogue/CatalogueSchema.h"
#include "engine/ClientDataSet.h"

namespace kodrun {

DataSetSpec SetSpec(CatalogueSet set);
DataSetSpec TopicsSetSpec();     // ClientDataSetTop, DataSetProviderTop, sorted on NUMPP
DataSetSpec GroupsSetSpec();     // ClientDataSetObj, DataSetProviderObj, sorted on NUMPP
DataSetSpec FunctionsSetSpec();  // ClientDataSetFunc, DataSetProviderFunc, sorted on FUNCNAME0

// Working-copy file names.
inline constexpr const char* kTopFile = "Top.cds";
inline constexpr const char* kObjFile = "Obj.cds";
inline constexpr const char* kFuncFile = "Func.cds";

}  // namespace kodrun
