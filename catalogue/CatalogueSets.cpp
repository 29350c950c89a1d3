/*
 * Joins two tables, the schema of a record set and the way its fields are shown, into one
 * DataSetSpec. SetSpec() picks the display table that belongs to a set and Make() walks it in step
 * with the schema, throwing std::logic_error where they disagree. A field added to the schema
 * therefore needs an entry at the same position in the display table here, or the spec cannot be
 * made.
 */
#include "catalogue/CatalogueSets.h"

#include <stdexcept>

namespace kodrun {

namespace {

// Labels are CP1251 bytes.
const char kLabelNumPP[] = "N\xEF/\xEF";                                       // Nп/п
const char kLabelName[] = "\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5";  // Наименование
const char kLabelFuncName[] =
    "\xC8\xEC\xFF (\xF4\xF3\xED\xEA\xF6\xE8\xE8, "
    "\xEF\xF0\xEE\xF6\xE5\xE4\xF3\xF0\xFB)";   // Имя (функции, процедуры)
const char kLabelDate[] = "\xC4\xE0\xF2\xE0";  // Дата
const char kLabelVersion[] = "\xC2\xE5\xF0\xF1\xE8\xFF";                 // Версия
const char kLabelAuthor[] = "\xC0\xE2\xF2\xEE\xF0";                      // Автор
const char kLabelRemark[] = "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5";  // Примечание

// How one field is shown: label (empty: none), width in characters (0: the kind's default).
struct Display {
    // Serves the check in Make(); the spec itself takes the name from the schema.
    const char* name;
    const char* label;
    int width;
    bool visible;
};

const Display kTopics[] = {
    {"NUMPP", kLabelNumPP, 4, true}, {"CODE", "", 0, false}, {"NAMEMAX", kLabelName, 24, true}};
const Display kGroups[] = {{"NUMPP", kLabelNumPP, 4, true},
                           {"CODE", "", 0, false},
                           {"CODETOP", "", 0, false},
                           {"NAMEMAX", kLabelName, 24, true}};
const Display kFunctions[] = {{"NUMPP", kLabelNumPP, 4, false},
                              {"CODE", "", 0, false},
                              {"CODEOBJ", "", 0, false},
                              {"CODETOP", "", 0, false},
                              {"FUNCNAME", kLabelFuncName, 32, true},
                              {"FUNCDATE", kLabelDate, 0, true},
                              {"FUNCVERS", kLabelVersion, 8, true},
                              {"FUNCAUTHOR", kLabelAuthor, 16, true},
                              {"PRIM", kLabelRemark, 32, true},
                              {"FUNCNAME0", "", 32, false},
                              {"FUNCTEXT", "", 0, false},
                              {"FUNCINFO", "", 0, false}};

// N is deduced from the display table, which is why the array comes by reference: as a pointer it
// would lose its length.
template <std::size_t N>
DataSetSpec Make(CatalogueSet set, const Display (&display)[N]) {
    const SetSchema& schema = Schema(set);
    // Has to come before the loop, which indexes both tables up to N.
    if (schema.fields.size() != N) {
        throw std::logic_error(schema.componentName + ": display and schema differ");
    }
    DataSetSpec spec{schema.componentName, {}, schema.sortField, schema.providerName};
    for (std::size_t i = 0; i < N; ++i) {
        const FieldDef& f = schema.fields[i];
        // The position counts as well as the name: with CODEOBJ and CODETOP swapped in the
        // functions' display table, the sizes would agree and the throw would come at index 2.
        if (f.name != display[i].name) {
            throw std::logic_error(schema.componentName + ": display and schema differ");
        }
        spec.fields.push_back(FieldSpec{f.name, f.kind, f.size, display[i].label, display[i].width,
                                        display[i].visible});
    }
    return spec;
}

}  // namespace

DataSetSpec SetSpec(CatalogueSet set) {
    switch (set) {
        case CatalogueSet::Topics:
            return Make(set, kTopics);
        case CatalogueSet::Groups:
            return Make(set, kGroups);
        case CatalogueSet::Functions:
            // The functions leave the switch for the return below it, so the function also has a
            // result for a value outside the enum.
            break;
    }
    return Make(CatalogueSet::Functions, kFunctions);
}

DataSetSpec TopicsSetSpec() {
    return SetSpec(CatalogueSet::Topics);
}

DataSetSpec GroupsSetSpec() {
    return SetSpec(CatalogueSet::Groups);
}

DataSetSpec FunctionsSetSpec() {
    return SetSpec(CatalogueSet::Functions);
}

}  // namespace kodrun
