#pragma once
// Inside of a ClientDataSet. The records are the packet's own bytes; the set adds the sorted
// order (none when the packet already is in order), lazily built value indexes of the fields
// it filters on, and the visible rows as a view into one of them (or "all").
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/ClientDataSet.h"
#include "engine/EngineValueIndex.h"
#include "engine/PacketImpl.h"
#include "util/FileUtils.h"

namespace kodrun {

struct ClientDataSet::Impl {
    Impl(ClientDataSet& owner, DataSetSpec dataSetSpec);

    ClientDataSet& self;
    DataSetSpec spec;
    std::vector<std::unique_ptr<Field>> fields;
    int sortField = -1;

    std::string fileName;
    std::string filter;
    bool filtered = false;
    AppServerLink* remote = nullptr;
    bool providerLink = false;
    bool programEnding = false;
    bool active = false;
    // An open is under way (it may be waiting for its provider's records while window messages
    // run): the set counts as closed, and a second open meanwhile does nothing.
    bool opening = false;

    // While open.
    Packet packet;
    std::vector<int> packetField;      // set field -> packet field
    std::vector<std::uint32_t> order;  // sorted position -> record; empty: packet order
    std::vector<std::unique_ptr<EngineValueIndex>> indexes;  // per set field
    bool viewAll = true;                  // no filter: every sorted position is visible
    std::span<const std::uint32_t> view;  // else: the visible sorted positions
    int current = -1;
    // The packet is the bound file's binary bytes as they were when the set read them, and
    // the file was then `loadedIdentity` under the name `loadedFrom`.
    bool loadedFromFile = false;
    std::string loadedFrom;
    FileIdentity loadedIdentity;

    // Between a close of a bound set and the next open.
    Packet copy;
    std::vector<std::uint32_t> copyOrder;

    std::vector<DataSetObserver*> observers;

    std::string prefixed(const std::string& message) const {
        return spec.componentName + ": " + message;
    }
    std::size_t visibleCount() const {
        return !active ? 0 : (viewAll ? packet.recordCount() : view.size());
    }
    std::size_t recordAt(std::size_t row) const {
        const std::size_t pos = viewAll ? row : view[row];
        return order.empty() ? pos : order[pos];
    }
    const PacketColumn& column(std::size_t field) const {
        return packet.impl().columns[static_cast<std::size_t>(packetField[field])];
    }
    // The record of a visible row, or false (closed set, row out of range).
    bool rowRecord(std::size_t row, std::size_t& record) const {
        if (row >= visibleCount())
            return false;
        record = recordAt(row);
        return true;
    }
    bool currentRecord(std::size_t& record) const {
        return current >= 0 && rowRecord(static_cast<std::size_t>(current), record);
    }

    void openFrom(Packet* given);
    Packet fetchFromProvider();
    std::vector<int> mapFields(const Packet& packet) const;
    void failedOpenClose();
    // The write a close makes (none when the bound file already holds exactly what it would
    // write); returns its error instead of raising it.
    std::exception_ptr writeOnClose(bool failedOpen);
    bool fileHoldsPacket() const;
    // `written`: the close's write already ran (CloseTogether), with that outcome.
    void closeImpl(bool failedOpen, bool notify, const std::exception_ptr* written = nullptr);
    void applyFilter();
    void refilterAndNotify();
    void moveToRow(long long row);
    void notifyDataSetChanged();
    void notifyCurrentChanged();
    void fireAfterScroll();
};

}  // namespace kodrun
