/*
 * Keeps one client data set per catalogue set and narrows them in a chain: the current topic
 * filters the groups, and with binding on the current group filters the functions. A topic change
 * enters at topicChanged and runs through filterGroupsByTopic to filterFunctionsByGroup, each
 * filter using the code of the level above. The view is optional and is told of new captions along
 * the way. The other methods apply one action to all sets, such as opening or closing, or keep the
 * state of a refresh.
 */
#include "catalogue/Catalogue.h"

#include <exception>

#include "catalogue/CatalogueSets.h"
#include "engine/ClientDataSet.h"
#include "util/FileGroupCommit.h"

namespace kodrun {

namespace {

// "Описание функции (процедуры)", CP1251.
const char kDescriptionHint[] =
    "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5 \xF4\xF3\xED\xEA\xF6\xE8\xE8 "
    "(\xEF\xF0\xEE\xF6\xE5\xE4\xF3\xF0\xFB)";

// The visible row of `set` whose `field` holds `value`, or -1.
long long RowOf(ClientDataSet& set, const char* field, double value) {
    const int f = set.fieldIndex(field);
    if (f < 0)
        return -1;
    const std::size_t n = set.recordCount();
    for (std::size_t row = 0; row < n; ++row) {
        // Nulls are passed over before the value is read, so a search for 0 cannot stop at an
        // empty field.
        if (!set.isNull(row, static_cast<std::size_t>(f)) &&
            set.floatValue(row, static_cast<std::size_t>(f)) == value)
            return static_cast<long long>(row);
    }
    return -1;
}

// Moves to the row unless it is current already (a move to the current row sends nothing).
void MoveToRow(ClientDataSet& set, long long row) {
    if (row >= 0 && row != set.recNo())
        set.moveTo(static_cast<std::size_t>(row));
}

}  // namespace

Catalogue::Catalogue(AppServerLink& link) : link_(link) {
    for (CatalogueSet s : kCatalogueSets) {
        auto& slot = sets_[static_cast<std::size_t>(s)];
        slot = std::make_unique<ClientDataSet>(SetSpec(s));
        slot->setRemoteServer(&link_);
    }
    // Looked up once, after all the sets exist; the pointers are good only as long as those sets
    // keep their fields.
    topicCode_ = &topics().fieldByName("CODE");
    topicName_ = &topics().fieldByName("NAMEMAX");
    groupCode_ = &groups().fieldByName("CODE");
    functionCode_ = &functions().fieldByName("CODE");
    functionName_ = &functions().fieldByName("FUNCNAME");
}

Catalogue::~Catalogue() = default;

ClientDataSet& Catalogue::set(CatalogueSet set) const {
    return *sets_[static_cast<std::size_t>(set)];
}

void Catalogue::filterGroupsByTopic() {
    // The old filter is off while the new one is set. Topic code 7 gives "CODETOP=7"; a closed set
    // is left unfiltered.
    groups().setFiltered(false);
    if (groups().active()) {
        groups().setFilter("CODETOP=" + std::to_string(topicCode().AsInteger()));
        groups().setFiltered(true);
    }
    filterFunctionsByGroup();
}

void Catalogue::filterFunctionsByGroup() {
    functions().setFiltered(false);
    // The plain hint goes out first and is the one that stays when the function list is closed.
    if (view_)
        view_->descriptionHintChanged(kDescriptionHint);
    if (functions().active()) {
        if (binding_) {
            functions().setFilter("CODEOBJ=" + std::to_string(groupCode().AsInteger()));
            functions().setFiltered(true);
        }
        // Named after the list has been narrowed: the function the user now sees as current.
        if (view_)
            view_->descriptionHintChanged(std::string(kDescriptionHint) + ": " +
                                          functionName().AsString());
    }
}

void Catalogue::topicChanged() {
    if (view_)
        view_->groupsCaptionChanged(topicName().AsString());
    filterGroupsByTopic();
}

bool Catalogue::jumpToFunction(double code, double codeTop, double codeObj) {
    // RowOf sees visible rows only, so the topic and then the group are moved before the function
    // is sought. If it is not found the result is false, though topic and group may have moved
    // already.
    if (binding_) {
        MoveToRow(topics(), RowOf(topics(), "CODE", codeTop));
        MoveToRow(groups(), RowOf(groups(), "CODE", codeObj));
    }
    const long long row = RowOf(functions(), "CODE", code);
    MoveToRow(functions(), row);
    return row >= 0;
}

void Catalogue::setRefreshChanges(CatalogueChanges changes, bool hadFunctions) {
    // Both values are stored before the callback runs, so a handler can already read them.
    refreshChanges_ = std::move(changes);
    refreshHadFunctions_ = hadFunctions;
    if (RefreshCompared)
        RefreshCompared();
}

void Catalogue::setActive(bool active) {
    for (CatalogueSet s : kCatalogueSets)
        set(s).setActive(active);
}

bool Catalogue::allActive() const {
    for (CatalogueSet s : kCatalogueSets) {
        if (!set(s).active())
            return false;
    }
    return true;
}

void Catalogue::bindWorkingCopies() {
    const WorkingCopies copies = workingCopies();
    for (CatalogueSet s : kCatalogueSets)
        set(s).setFileName(copies.workingCopy(static_cast<std::size_t>(s)));
}

void Catalogue::unbind() {
    for (CatalogueSet s : kCatalogueSets)
        set(s).setFileName(std::string());
}

void Catalogue::closeAtProgramEnd(const std::function<void(const std::string&)>& report) {
    std::vector<ClientDataSet*> sets;
    for (CatalogueSet s : kCatalogueSets) {
        set(s).setProgramEnding(true);
        sets.push_back(&set(s));
    }
    // A null entry stands for no error. Each error is rethrown in its own try, so reporting one
    // does not keep the next from being reported.
    for (const std::exception_ptr& error : ClientDataSet::CloseTogether(sets)) {
        if (!error)
            continue;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            report(e.what());
        }
    }
}

void Catalogue::completeInterruptedRefresh() const {
    CompletePendingCommit(programFolder_, WorkingCopies::RefreshedNames());
}

bool Catalogue::takeRefreshPress() {
    if (!refreshPress_)
        return false;
    // Reading the press uses it up: after one press, two calls give true and then false.
    refreshPress_ = false;
    return true;
}

}  // namespace kodrun
