#include "CatalogueLinking.h"

#include "catalogue/CatalogueSets.h"

namespace kodrun::bench {

namespace {
const char kHint[] =
    "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5 \xF4\xF3\xED\xEA\xF6\xE8\xE8 "
    "(\xEF\xF0\xEE\xF6\xE5\xE4\xF3\xF0\xFB)";  // Описание функции (процедуры)
}

CatalogueLinking::CatalogueLinking()
    : top(TopicsSetSpec()),
      obj(GroupsSetSpec()),
      func(FunctionsSetSpec()),
      topCode_(top.fieldByName("CODE")),
      topName_(top.fieldByName("NAMEMAX")),
      objCode_(obj.fieldByName("CODE")),
      funcName_(func.fieldByName("FUNCNAME")) {
    // The handlers capture this, so the object has to stay at its address while they are set.
    top.AfterScroll = [this] {
        groupCaption = topName_.AsString();
        filterGroupsByTopic();
    };
    obj.AfterScroll = [this] { filterFunctionsByGroup(); };
}

void CatalogueLinking::bind(const std::string& folder) {
    top.setFileName(folder.empty() ? "" : folder + "/" + kTopFile);
    obj.setFileName(folder.empty() ? "" : folder + "/" + kObjFile);
    func.setFileName(folder.empty() ? "" : folder + "/" + kFuncFile);
}

void CatalogueLinking::open() {
    top.open();
    obj.open();
    func.open();
    // Run once all three sets are open, because a scroll during the opening finds the lower sets
    // inactive and leaves them unfiltered.
    filterGroupsByTopic();
}

void CatalogueLinking::close() {
    for (const std::exception_ptr& error : ClientDataSet::CloseTogether({&func, &obj, &top})) {
        if (error)
            std::rethrow_exception(error);
    }
}

void CatalogueLinking::filterGroupsByTopic() {
    // The filter is off while its text changes; an inactive set stays unfiltered.
    obj.setFiltered(false);
    if (obj.active()) {
        obj.setFilter("CODETOP=" + std::to_string(topCode_.AsInteger()));
        obj.setFiltered(true);
    }
    filterFunctionsByGroup();
}

void CatalogueLinking::filterFunctionsByGroup() {
    func.setFiltered(false);
    funcInfoHint = kHint;
    if (func.active()) {
        funcInfoHint = std::string(kHint) + ": " + funcName_.AsString();
        func.setFilter("CODEOBJ=" + std::to_string(objCode_.AsInteger()));
        func.setFiltered(true);
    }
}

}  // namespace kodrun::bench
