#pragma once
// The in-memory record set: read-only, sorted on one field, narrowed by a "FIELD=integer"
// filter, with a bound file, an in-memory copy between a close and the next open, and a link
// to a provider on the application server. Texts are CP1251 bytes.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AppServerLink.h"
#include "engine/Packet.h"

namespace kodrun {

struct FieldSpec {
    std::string name;
    FieldKind kind = FieldKind::String;
    std::uint32_t size = 0;    // String: characters
    std::string displayLabel;  // empty: none (the name is used where a label is needed)
    int displayWidth = 0;      // characters; 0: the kind's default
    bool visible = true;
};

struct DataSetSpec {
    std::string componentName;  // "ClientDataSetTop"
    std::vector<FieldSpec> fields;
    std::string sortField;     // "NUMPP"
    std::string providerName;  // "DataSetProviderTop"
};

class ClientDataSet;

// Bound controls (data sources) listen here; the window's handlers use the callbacks below.
class DataSetObserver {
  public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetChanged(ClientDataSet&) {}  // opened, closed or re-filtered
    virtual void currentChanged(ClientDataSet&) {}  // the current record moved
};

// A field object of a set (ClientDataSetFuncFUNCNAME, ...): reads the current record.
class Field {
  public:
    const FieldSpec& spec() const { return spec_; }
    const std::string& fieldName() const { return spec_.name; }
    // Reads of a closed or empty set, or of an empty value, give 0 / "" and raise nothing.
    std::int64_t AsInteger() const;  // round half to even; NaN or out of range raises
    double AsFloat() const;
    std::string AsString() const;  // text as stored; floats as "%.15g"; dates as YYYY-MM-DD
    bool IsNull() const;

  private:
    friend class ClientDataSet;
    Field(ClientDataSet& owner, FieldSpec spec, std::size_t index)
        : owner_(owner), spec_(std::move(spec)), index_(index) {}
    ClientDataSet& owner_;
    FieldSpec spec_;
    std::size_t index_;
};

class ClientDataSet : private ProviderClient {
  public:
    explicit ClientDataSet(DataSetSpec spec);
    // Closes an open set as at program end (no reset request); errors go to the program-end
    // error handler (see setCloseErrorHandler), never out of the destructor.
    ~ClientDataSet() override;
    ClientDataSet(const ClientDataSet&) = delete;
    ClientDataSet& operator=(const ClientDataSet&) = delete;

    const std::string& name() const;
    const DataSetSpec& spec() const;

    // Bound file (full path); setting or clearing it has no effect of its own.
    void setFileName(std::string fileName);
    const std::string& fileName() const;

    bool active() const;
    void setActive(bool active);  // open() / close(); nothing when already in that state
    void open();
    // A bound set writes its records to its file, unless the file still is the very file the
    // set read them from (same identity, size and modification time), in sort order and in the
    // binary form its name asks for: then it already holds those bytes and is left as it is.
    void close();
    // Closes the open sets among `sets` as close() does each, with their files written at the
    // same time, one thread per file; the rest of each close (notifications, the reset request)
    // runs on the calling thread, in the given order. An error of one set stops none of the
    // others: each set's error is returned at its position (null when it closed cleanly).
    static std::vector<std::exception_ptr> CloseTogether(const std::vector<ClientDataSet*>& sets);
    void LoadFromFile(const std::string& fileName);
    // Opens the set on a packet already read (as LoadFromFile does once it has read its
    // file): no packet raises "Missing data provider or data packet". The read's own errors
    // are the caller's.
    void LoadFromPacket(Packet packet);
    void SaveToFile(const std::string& fileName) const;  // binary form, all records
    // The same packet as SaveToFile writes, in pieces to a sink (in the given form).
    void SaveToSink(const ByteSink& sink, PacketForm form = PacketForm::Binary) const;

    void setFilter(std::string expression);
    const std::string& filter() const;
    void setFiltered(bool on);
    bool filtered() const;

    void setRemoteServer(AppServerLink* link);
    AppServerLink* remoteServer() const;
    bool hasProviderLink() const;
    // At program end a close sends no reset request.
    void setProgramEnding(bool ending);
    static void setCloseErrorHandler(std::function<void(const std::string&)> handler);

    // Visible records and the current one.
    std::size_t recordCount() const;
    bool isEmpty() const;
    int recNo() const;  // 0-based row of the current record among the visible; -1 when none
    void first();
    void prior();
    void next();
    void last();
    void moveTo(std::size_t row);  // to a visible row

    // Fields in their order.
    std::size_t fieldCount() const;
    Field& field(std::size_t index);
    const Field& field(std::size_t index) const;
    int fieldIndex(std::string_view name) const;  // ASCII case-blind; -1
    Field& fieldByName(std::string_view name);    // raises "<name>: Field '<x>' not found"

    // Values of a visible row, for grids (the current record does not move).
    bool isNull(std::size_t row, std::size_t field) const;
    double floatValue(std::size_t row, std::size_t field) const;
    DateDays dateValue(std::size_t row, std::size_t field) const;
    std::string_view textValue(std::size_t row, std::size_t field) const;

    // The open set's packet: every record in packet order, whatever the filter (an empty
    // Packet while the set is closed). It lives until the set next closes; readers such as a
    // search index copy what they keep.
    const Packet& packet() const;

    // The window's handlers.
    std::function<void()> AfterOpen;
    std::function<void()> AfterScroll;
    void addObserver(DataSetObserver* observer);
    void removeObserver(DataSetObserver* observer);

    struct Impl;

  private:
    void providerLinkDropped() override;
    friend class Field;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kodrun
