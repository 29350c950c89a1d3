#include "catalogue/CatalogueSets.h"

namespace kodrun {

namespace {

// Labels are CP1251 bytes.
const char kLabelNumPP[] = "N\xEF/\xEF";                                       // Nп/п
const char kLabelName[] = "\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5";  // Наименование
const char kLabelFuncName[] =
    "\xC8\xEC\xFF (\xF4\xF3\xED\xEA\xF6\xE8\xE8, \xEF\xF0\xEE\xF6\xE5\xE4\xF3\xF0\xFB)";  // Имя
                                                                                          // (функции,
                                                                                          // процедуры)
const char kLabelDate[] = "\xC4\xE0\xF2\xE0";                            // Дата
const char kLabelVersion[] = "\xC2\xE5\xF0\xF1\xE8\xFF";                 // Версия
const char kLabelAuthor[] = "\xC0\xE2\xF2\xEE\xF0";                      // Автор
const char kLabelRemark[] = "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5";  // Примечание

FieldSpec Float(const char* name, const char* label = "", int width = 0, bool visible = false) {
    return FieldSpec{name, FieldKind::Float, 0, label, width, visible};
}
FieldSpec Str(const char* name, std::uint32_t size, const char* label, int width, bool visible) {
    return FieldSpec{name, FieldKind::String, size, label, width, visible};
}

}  // namespace

DataSetSpec TopicsSetSpec() {
    return DataSetSpec{"ClientDataSetTop",
                       {Float("NUMPP", kLabelNumPP, 4, true), Float("CODE"),
                        Str("NAMEMAX", 64, kLabelName, 24, true)},
                       "NUMPP",
                       "DataSetProviderTop"};
}

DataSetSpec GroupsSetSpec() {
    return DataSetSpec{"ClientDataSetObj",
                       {Float("NUMPP", kLabelNumPP, 4, true), Float("CODE"), Float("CODETOP"),
                        Str("NAMEMAX", 64, kLabelName, 24, true)},
                       "NUMPP",
                       "DataSetProviderObj"};
}

DataSetSpec FunctionsSetSpec() {
    return DataSetSpec{
        "ClientDataSetFunc",
        {Float("NUMPP", kLabelNumPP, 4, false), Float("CODE"), Float("CODEOBJ"), Float("CODETOP"),
         Str("FUNCNAME", 96, kLabelFuncName, 32, true),
         FieldSpec{"FUNCDATE", FieldKind::Date, 0, kLabelDate, 0, true},
         Str("FUNCVERS", 12, kLabelVersion, 8, true), Str("FUNCAUTHOR", 32, kLabelAuthor, 16, true),
         Str("PRIM", 96, kLabelRemark, 32, true), Str("FUNCNAME0", 96, "", 32, false),
         FieldSpec{"FUNCTEXT", FieldKind::Memo, 0, "", 0, false},
         FieldSpec{"FUNCINFO", FieldKind::Memo, 0, "", 0, false}},
        "FUNCNAME0",
        "DataSetProviderFunc"};
}

FieldDef IdThisFieldDef() {
    return FieldDef{"IDTHIS", FieldKind::String, 20};
}

std::vector<FieldDef> PacketFieldsFor(const DataSetSpec& spec, bool withIdThis) {
    std::vector<FieldDef> out;
    for (const FieldSpec& f : spec.fields) {
        out.push_back(FieldDef{f.name, f.kind, f.size});
        if (withIdThis && f.name == "CODETOP" && spec.componentName == "ClientDataSetFunc") {
            out.push_back(IdThisFieldDef());
        }
    }
    return out;
}

}  // namespace kodrun
