/*
 * Keeps a table of records in memory, read from a file, a kept copy or a provider, and writes it
 * back on close. openFrom picks the source, matches its columns to the declared fields, sorts,
 * filters and then tells the observers; closeImpl undoes all this and is also the way out of a
 * failed open. The records stay where the packet has them: order lists them in sorted sequence,
 * view narrows that to the rows the filter lets through, and current is a row among the visible
 * ones. The provider link made by a fetch lasts until the close, a change of server or a dropped
 * connection.
 */
#include "engine/ClientDataSet.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "engine/EngineDataSetImpl.h"
#include "engine/EngineFilter.h"
#include "engine/EngineSortOrder.h"
#include "os/Env.h"

namespace kodrun {

namespace {

std::function<void(const std::string&)>& CloseErrorHandler() {
    // Created at first use, so it exists however early a set reports an error.
    static std::function<void(const std::string&)> handler;
    return handler;
}

void ReportCloseError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (auto& handler = CloseErrorHandler()) {
        // This is reached from the destructor, where an exception that got out would end the
        // program, so whatever the handler throws is dropped.
        try {
            handler(text);
        } catch (...) {
        }
    }
}

// Anything of that name, a dangling link included.
bool PathExists(const std::string& path) {
    os::FileInfo info;
    return os::Env::Default().stat(path, false, info) == 0;
}

bool HasContent(const std::string& path) {
    os::FileInfo info;
    // A failed stat counts as no content, as does anything but a regular file.
    return os::Env::Default().stat(path, true, info) == 0 && info.kind == os::FileKind::Regular &&
           info.size > 0;
}

}  // namespace

ClientDataSet::Impl::Impl(ClientDataSet& owner, DataSetSpec dataSetSpec)
    : self(owner), spec(std::move(dataSetSpec)) {}

// ---- Open ----

Packet ClientDataSet::Impl::fetchFromProvider() {
    if (!remote || spec.providerName.empty())
        throw Error(prefixed("Missing data provider or data packet"));
    if (!remote->connected())
        remote->connect();
    Packet packet;
    try {
        // Asks for all records (-1) with field definitions and without a reset.
        packet = remote->getPacket(RecordsRequest{spec.providerName, -1, true, false});
    } catch (const PacketError&) {
        // The request made the link, whatever the bytes were.
        providerLink = true;
        remote->attach(&self);
        throw;
    }
    // The link is recorded before the empty test, so that an open that fails on an empty answer
    // still resets the provider and detaches in closeImpl.
    providerLink = true;
    remote->attach(&self);
    if (packet.empty())
        throw Error(prefixed("Missing data provider or data packet"));
    return packet;
}

// Gives, for each declared field, its column in the packet. Declared A, B against packet columns
// B, X, A gives {2, 0}; the extra X is ignored. A missing field or another kind raises an error,
// as nothing is converted.
std::vector<int> ClientDataSet::Impl::mapFields(const Packet& source) const {
    std::vector<int> map(spec.fields.size());
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        const FieldSpec& f = spec.fields[i];
        const int index = source.fieldIndex(f.name);
        if (index < 0)
            throw Error(prefixed("Field '" + (f.displayLabel.empty() ? f.name : f.displayLabel) +
                                 "' not found"));
        const FieldKind actual = source.fields()[static_cast<std::size_t>(index)].kind;
        if (actual != f.kind)
            throw Error(prefixed("Type mismatch for field '" + f.name + "', expecting: " +
                                 FieldKindName(f.kind) + " actual: " + FieldKindName(actual)));
        map[i] = index;
    }
    return map;
}

void ClientDataSet::Impl::openFrom(Packet* given) {
    try {
        Packet loaded;
        bool fromCopy = false;
        bool fromFile = false;
        FileIdentity identity;
        // A given packet is used as it is. Otherwise the sources are tried in turn: the file, the
        // copy kept by the last close, the provider.
        if (given) {
            loaded = std::move(*given);
        } else {
            if (!fileName.empty()) {
                // A file with content replaces the in-memory copy (dropped first, so that the
                // two are never held at once); an empty file counts as no file.
                if (HasContent(fileName)) {
                    copy = Packet();
                    copyOrder.clear();
                }
                // The file counts as read unchanged when it is the same before and after.
                FileIdentity before;
                const bool known = GetFileIdentity(fileName, before);
                // All of these must hold before the close may skip its write: the file was the
                // same before and after the read, it was decoded from the binary form, and its
                // size equals the packet's.
                if (TryReadPacketFile(fileName, loaded) && known && !loaded.empty() &&
                    GetFileIdentity(fileName, identity) && identity == before &&
                    loaded.impl().decodedBinary && identity.size == loaded.impl().size)
                    fromFile = true;
            }
            if (loaded.empty()) {
                if (!copy.empty())
                    fromCopy = true;
                else
                    loaded = fetchFromProvider();
            }
        }
        // Only referred to for now: a field mismatch raised by mapFields then leaves the copy and
        // its order where they are.
        const Packet& source = fromCopy ? copy : loaded;
        std::vector<int> map = mapFields(source);
        std::vector<std::uint32_t> sorted;
        // The copy was sorted when it was first opened, so its order is taken over instead of
        // being worked out again.
        if (fromCopy)
            sorted = std::move(copyOrder);
        else if (sortField >= 0)
            sorted = SortRecords(source.impl().columns[static_cast<std::size_t>(map[sortField])],
                                 source.recordCount());

        packet = fromCopy ? std::move(copy) : std::move(loaded);
        copy = Packet();
        copyOrder.clear();
        packetField = std::move(map);
        order = std::move(sorted);
        loadedFromFile = fromFile;
        loadedFrom = fromFile ? fileName : std::string();
        loadedIdentity = identity;
        // One empty slot per field; applyFilter fills a slot when a filter first needs that field.
        // Older indexes described the earlier records.
        indexes.clear();
        indexes.resize(fields.size());
        // Set before the filter runs: if applyFilter throws, closeImpl finds a bound set and, when
        // there is a file name, keeps the records as the copy for the next open.
        active = true;
        applyFilter();
        current = visibleCount() > 0 ? 0 : -1;
    } catch (const PacketError& e) {
        failedOpenClose();
        throw PacketError(prefixed(e.what()));
    } catch (...) {
        failedOpenClose();
        throw;
    }
    // The set is fully open here, so observers and handlers can read it. An exception from one of
    // them closes it again and is passed on.
    try {
        notifyDataSetChanged();
        if (self.AfterOpen) {
            // Called through a copy, so the handler may replace or clear AfterOpen while it runs.
            auto handler = self.AfterOpen;
            handler();
        }
        if (visibleCount() > 0)
            fireAfterScroll();
    } catch (...) {
        failedOpenClose();
        throw;
    }
}

void ClientDataSet::Impl::failedOpenClose() {
    try {
        closeImpl(true, true);
    } catch (...) {
        // The open's own error is the one raised.
    }
}

// ---- Close ----

bool ClientDataSet::Impl::fileHoldsPacket() const {
    // A file in sort order, in the binary form its name asks for, that nobody has touched since
    // the set read it, holds the very bytes the close would write.
    FileIdentity now;
    // A new file name since the open fails the second test, so the records are written under the
    // new name. The file itself is looked at last, when the cheaper tests have passed.
    return loadedFromFile && loadedFrom == fileName && order.empty() &&
           PacketFormForFileName(fileName) == PacketForm::Binary &&
           GetFileIdentity(fileName, now) && now == loadedIdentity;
}

// An error is returned instead of thrown, so that closeImpl can finish its work first and
// CloseTogether can run this in a thread of its own.
std::exception_ptr ClientDataSet::Impl::writeOnClose(bool failedOpen) {
    const bool wasActive = active;
    // Nothing is written without a file name, for a set that is neither open nor failing to open,
    // or when a failed open finds something at that path.
    if (fileName.empty() || !(wasActive || failedOpen) || (failedOpen && PathExists(fileName)))
        return nullptr;
    if (wasActive && fileHoldsPacket())
        return nullptr;
    // A close of a bound set writes all its records; a failed open leaves an empty file, and
    // never replaces a file that is there.
    static const Packet kNoPacket;
    try {
        // The order goes along, so the file receives the records in sorted sequence and the next
        // open reads them that way.
        WritePacketFile(fileName, wasActive ? packet : kNoPacket, PacketFormForFileName(fileName),
                        wasActive && !order.empty() ? &order : nullptr);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void ClientDataSet::Impl::closeImpl(bool failedOpen, bool notify,
                                    const std::exception_ptr* written) {
    const bool wasActive = active;
    // The write needs packet and order, so it comes before they are moved away. A caller that has
    // already written passes its result in, and nothing is written twice.
    std::exception_ptr error = written ? *written : writeOnClose(failedOpen);
    // Read now because the packet is gone when the provider is reset below.
    const std::uint32_t options = wasActive ? packet.options() : 0;
    // Without a file name the data is dropped. With one, the records of an open set become the
    // copy; a set that was not open keeps the copy it had.
    if (fileName.empty()) {
        copy = Packet();
        copyOrder.clear();
    } else if (wasActive) {
        copy = std::move(packet);
        copyOrder = std::move(order);
    }
    packet = Packet();
    order.clear();
    loadedFromFile = false;
    loadedFrom.clear();
    packetField.clear();
    indexes.clear();
    viewAll = true;
    view = {};
    current = -1;
    active = false;

    if (providerLink) {
        // Cleared before the calls below, so the set no longer counts as linked while they run.
        providerLink = false;
        AppServerLink* link = remote;
        // The reset is left out when the program is ending or the packet's options forbid it; the
        // detach happens in either case.
        if (!programEnding && !(options & kPacketOptionNoReset)) {
            try {
                link->getRecords(RecordsRequest{spec.providerName, 0, false, true});
            } catch (...) {
                // The first error wins: a failed write is not hidden by a failed reset.
                if (!error)
                    error = std::current_exception();
            }
        }
        link->detach(&self);
    }
    // Observers are told once the set is empty and inactive, and the error is raised last, so a
    // close that reports a failed write or reset has still closed the set.
    if (wasActive && notify)
        notifyDataSetChanged();
    if (error)
        std::rethrow_exception(error);
}

// ---- Filter ----

void ClientDataSet::Impl::applyFilter() {
    // Starts from all rows, so an error raised below leaves the set unfiltered rather than with an
    // old view.
    viewAll = true;
    view = {};
    if (!filtered)
        return;
    std::optional<EngineFilterCondition> cond;
    try {
        cond = ParseFilterExpression(filter);
    } catch (const Error& e) {
        throw Error(prefixed(e.what()));
    }
    // An expression that holds no condition shows all rows.
    if (!cond)
        return;
    const int f = self.fieldIndex(cond->field);
    if (f < 0)
        throw Error(prefixed("Field '" + cond->field + "' not found"));
    const FieldKind kind = spec.fields[static_cast<std::size_t>(f)].kind;
    if (kind != FieldKind::Float)
        throw Error(prefixed("Type mismatch for field '" + spec.fields[f].name +
                             "', expecting: Float actual: " + FieldKindName(kind)));
    // Built once per field and open, then used again for each new value.
    auto& index = indexes[static_cast<std::size_t>(f)];
    if (!index) {
        const PacketColumn& col = column(static_cast<std::size_t>(f));
        index = std::make_unique<EngineValueIndex>(
            packet.recordCount(), [&](std::size_t pos, double& v) {
                // The index counts positions in the sorted sequence, not records. With order {2,
                // 0, 1}, position 0 reads record 2, so the rows found can be shown in sort order.
                const std::size_t r = order.empty() ? pos : order[pos];
                // False reports that a null has no value to offer.
                if (col.isNull(r))
                    return false;
                v = col.floatAt(r);
                return true;
            });
    }
    view = index->find(cond->value);
    viewAll = false;
}

void ClientDataSet::Impl::refilterAndNotify() {
    try {
        applyFilter();
    } catch (...) {
        // The filter failed and all rows are visible again: observers must learn that before the
        // error goes on. AfterScroll is not fired.
        current = visibleCount() > 0 ? 0 : -1;
        notifyDataSetChanged();
        throw;
    }
    current = visibleCount() > 0 ? 0 : -1;
    notifyDataSetChanged();
    // Fired even if no row is left, unlike in openFrom.
    fireAfterScroll();
}

// ---- Moves and notifications ----

void ClientDataSet::Impl::moveToRow(long long row) {
    // A row outside the visible ones, or the current one, is ignored without any event. The signed
    // type lets last() pass -1 for an empty set.
    if (!active || row < 0 || row >= static_cast<long long>(visibleCount()) || row == current)
        return;
    current = static_cast<int>(row);
    notifyCurrentChanged();
    fireAfterScroll();
}

void ClientDataSet::Impl::notifyDataSetChanged() {
    // Observers may add or remove others during the round. The loop runs over a snapshot, and the
    // search skips one removed meanwhile, which may no longer exist; one added meanwhile waits for
    // the next change.
    const std::vector<DataSetObserver*> snapshot = observers;
    for (DataSetObserver* o : snapshot) {
        if (std::find(observers.begin(), observers.end(), o) != observers.end())
            o->dataSetChanged(self);
    }
}

void ClientDataSet::Impl::notifyCurrentChanged() {
    const std::vector<DataSetObserver*> snapshot = observers;
    for (DataSetObserver* o : snapshot) {
        if (std::find(observers.begin(), observers.end(), o) != observers.end())
            o->currentChanged(self);
    }
}

void ClientDataSet::Impl::fireAfterScroll() {
    if (self.AfterScroll) {
        auto handler = self.AfterScroll;
        handler();
    }
}

// ---- ClientDataSet ----

ClientDataSet::ClientDataSet(DataSetSpec spec)
    : impl_(std::make_unique<Impl>(*this, std::move(spec))) {
    const auto& fields = impl_->spec.fields;
    // Built in the order of the declaration, so an index from fieldIndex is valid for spec.fields,
    // fields and packetField alike.
    for (std::size_t i = 0; i < fields.size(); ++i)
        impl_->fields.emplace_back(new Field(*this, fields[i], i));
    if (!impl_->spec.sortField.empty()) {
        impl_->sortField = fieldIndex(impl_->spec.sortField);
        if (impl_->sortField < 0)
            throw std::invalid_argument(impl_->spec.componentName + ": sort field " +
                                        impl_->spec.sortField + " is not a field of the set");
    }
}

ClientDataSet::~ClientDataSet() {
    try {
        // Makes closeImpl skip the reset request. It is called for a closed set too, since a
        // provider link may still have to be detached.
        impl_->programEnding = true;
        impl_->closeImpl(false, false);
    } catch (const std::exception& e) {
        ReportCloseError(e.what());
    } catch (...) {
        ReportCloseError(impl_->prefixed("Unknown error while closing"));
    }
}

const std::string& ClientDataSet::name() const {
    return impl_->spec.componentName;
}

const DataSetSpec& ClientDataSet::spec() const {
    return impl_->spec;
}

void ClientDataSet::setFileName(std::string fileName) {
    // An open set is not reloaded; its close writes to the new name.
    impl_->fileName = std::move(fileName);
}

const std::string& ClientDataSet::fileName() const {
    return impl_->fileName;
}

bool ClientDataSet::active() const {
    return impl_->active;
}

void ClientDataSet::setActive(bool active) {
    if (active)
        open();
    else
        close();
}

void ClientDataSet::open() {
    if (impl_->active || impl_->opening)
        return;
    // Stays set until openFrom has returned, handlers included, so an open() called from AfterOpen
    // does nothing.
    impl_->opening = true;
    try {
        impl_->openFrom(nullptr);
    } catch (...) {
        impl_->opening = false;
        throw;
    }
    impl_->opening = false;
}

void ClientDataSet::close() {
    if (impl_->active)
        impl_->closeImpl(false, true);
}

const Packet& ClientDataSet::packet() const {
    // A closed set has an empty packet to refer to, so the caller needs no null test.
    static const Packet none;
    return impl_->active ? impl_->packet : none;
}

// Writes the files of all open sets at the same time, then closes the sets one after another on
// the caller's thread, where observers and links are called. The result has one entry per set,
// null where nothing failed.
std::vector<std::exception_ptr> ClientDataSet::CloseTogether(
    const std::vector<ClientDataSet*>& sets) {
    // Sized before any thread starts: each writer fills its own element and the vector never
    // moves.
    std::vector<std::exception_ptr> written(sets.size());
    {
        std::vector<std::jthread> writers;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            Impl& set = *sets[i]->impl_;
            if (!set.active)
                continue;
            auto write = [&set, &written, i] { written[i] = set.writeOnClose(false); };
            try {
                writers.emplace_back(write);
            } catch (const std::system_error&) {
                write();  // no thread to be had: this one writes in turn
            }
        }
    }  // every write has ended here
    std::vector<std::exception_ptr> errors(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        Impl& set = *sets[i]->impl_;
        // Tested again because an observer told of an earlier close may have closed this set.
        if (!set.active)
            continue;
        try {
            set.closeImpl(false, true, &written[i]);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    return errors;
}

void ClientDataSet::LoadFromFile(const std::string& fileName) {
    // The old records are closed, and written if need be, before the file is read, which matters
    // when both are the same file.
    close();
    Packet packet;
    try {
        packet = ReadPacketFile(fileName);
    } catch (const PacketError& e) {
        throw PacketError(impl_->prefixed(e.what()));
    }
    LoadFromPacket(std::move(packet));
}

void ClientDataSet::LoadFromPacket(Packet packet) {
    close();
    if (packet.empty())
        throw Error(impl_->prefixed("Missing data provider or data packet"));
    // A given packet never counts as read from the set's file, so the next close writes it there.
    impl_->openFrom(&packet);
}

void ClientDataSet::SaveToFile(const std::string& fileName) const {
    if (!impl_->active)
        throw Error(impl_->prefixed("Cannot perform this operation on a closed dataset"));
    // Writes all records in sorted sequence, whatever the filter shows, and in binary form
    // whatever the name.
    WritePacketFile(fileName, impl_->packet, PacketForm::Binary,
                    impl_->order.empty() ? nullptr : &impl_->order);
}

void ClientDataSet::SaveToSink(const ByteSink& sink, PacketForm form) const {
    if (!impl_->active)
        throw Error(impl_->prefixed("Cannot perform this operation on a closed dataset"));
    EncodePacket(impl_->packet, form, sink, impl_->order.empty() ? nullptr : &impl_->order);
}

void ClientDataSet::setFilter(std::string expression) {
    // Stored even while filtering is off; setFiltered(true) then applies it. An expression that
    // cannot be used stays stored when the error is raised.
    impl_->filter = std::move(expression);
    if (impl_->active && impl_->filtered)
        impl_->refilterAndNotify();
}

const std::string& ClientDataSet::filter() const {
    return impl_->filter;
}

void ClientDataSet::setFiltered(bool on) {
    impl_->filtered = on;
    // Filters again and notifies even if the switch already had this value.
    if (impl_->active)
        impl_->refilterAndNotify();
}

bool ClientDataSet::filtered() const {
    return impl_->filtered;
}

void ClientDataSet::setRemoteServer(AppServerLink* link) {
    if (impl_->providerLink && impl_->remote != link) {
        impl_->providerLink = false;
        // The old server must be told before remote is replaced. No reset is sent to its provider.
        impl_->remote->detach(this);
    }
    impl_->remote = link;
}

AppServerLink* ClientDataSet::remoteServer() const {
    return impl_->remote;
}

bool ClientDataSet::hasProviderLink() const {
    return impl_->providerLink;
}

void ClientDataSet::setProgramEnding(bool ending) {
    impl_->programEnding = ending;
}

void ClientDataSet::setCloseErrorHandler(std::function<void(const std::string&)> handler) {
    CloseErrorHandler() = std::move(handler);
}

void ClientDataSet::providerLinkDropped() {
    // The link itself reports this, so nothing is detached here, and the later close sends no
    // reset.
    impl_->providerLink = false;
}

std::size_t ClientDataSet::recordCount() const {
    return impl_->visibleCount();
}

bool ClientDataSet::isEmpty() const {
    return impl_->visibleCount() == 0;
}

int ClientDataSet::recNo() const {
    // Counted from 0 among the visible rows; -1 when there is none.
    return impl_->current;
}

void ClientDataSet::first() {
    impl_->moveToRow(0);
}

void ClientDataSet::prior() {
    if (impl_->current > 0)
        impl_->moveToRow(impl_->current - 1);
}

void ClientDataSet::next() {
    // With no current row nothing happens; a step past the last row is turned down by moveToRow.
    if (impl_->current >= 0)
        impl_->moveToRow(impl_->current + 1);
}

void ClientDataSet::last() {
    impl_->moveToRow(static_cast<long long>(impl_->visibleCount()) - 1);
}

void ClientDataSet::moveTo(std::size_t row) {
    // Tested before the cast, so a huge value cannot turn into a negative row.
    if (row < impl_->visibleCount())
        impl_->moveToRow(static_cast<long long>(row));
}

std::size_t ClientDataSet::fieldCount() const {
    return impl_->fields.size();
}

Field& ClientDataSet::field(std::size_t index) {
    // at() throws std::out_of_range for an index that does not exist.
    return *impl_->fields.at(index);
}

const Field& ClientDataSet::field(std::size_t index) const {
    return *impl_->fields.at(index);
}

int ClientDataSet::fieldIndex(std::string_view name) const {
    const auto& fields = impl_->spec.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // If two names differ only in ASCII case, the first declared one is found.
        if (EqualsIgnoreAsciiCase(fields[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

Field& ClientDataSet::fieldByName(std::string_view name) {
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(impl_->prefixed("Field '" + std::string(name) + "' not found"));
    return *impl_->fields[static_cast<std::size_t>(index)];
}

void ClientDataSet::addObserver(DataSetObserver* observer) {
    auto& list = impl_->observers;
    // Null and repeated observers are ignored, so each is called once per change.
    if (observer && std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void ClientDataSet::removeObserver(DataSetObserver* observer) {
    auto& list = impl_->observers;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

}  // namespace kodrun
