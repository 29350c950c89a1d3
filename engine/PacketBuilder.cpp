/*
 * Collects a packet record by record in memory, one growing column per field, and turns the
 * columns into a finished Packet. The calls must run beginRecord, any number of setters,
 * endRecord, repeated per record, then finish once; the inRecord and finished flags enforce this
 * with logic_error. Opening a record gives each field an empty value, and the setters overwrite
 * that value in place, so a field left unset stays null. The result is encoded to the binary form
 * and decoded again.
 */
#include <bit>
#include <stdexcept>

#include "engine/Packet.h"
#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"

namespace kodrun {

namespace pf = packet_format;

// The columns grow in the byte layout of the binary form, so that finish() only has to frame
// them.
struct PacketBuilder::State {
    struct Column {
        std::string nulls;   // bitmap
        std::string values;  // f64, i32, or u64 text offsets (starting with 0)
        std::string text;
    };
    std::vector<FieldDef> fields;
    std::uint32_t options = 0;
    std::vector<Column> columns;
    // Completed records, and so also the zero-based index of the record being filled; endRecord
    // advances it.
    std::size_t records = 0;
    bool inRecord = false;
    bool finished = false;

    // Record 10, for example, is bit 2 (mask 0x04) of byte 1. The byte must already exist, which
    // beginRecord ensures.
    void setNullBit(std::size_t f, bool null) {
        auto& byte = reinterpret_cast<unsigned char&>(columns[f].nulls[records >> 3]);
        const auto bit = static_cast<unsigned char>(1u << (records & 7));
        byte =
            null ? static_cast<unsigned char>(byte | bit) : static_cast<unsigned char>(byte & ~bit);
    }
    // Start of the current record's text in a text column.
    std::size_t textStart(std::size_t f) const {
        // Offsets are appended only by endRecord, so while a record is open the last one is still
        // the end of the previous record's text.
        const std::string& v = columns[f].values;
        return static_cast<std::size_t>(LoadU64(v.data() + v.size() - pf::kTextOffsetSize));
    }
    void check(std::size_t f) const {
        if (!inRecord)
            throw std::logic_error("PacketBuilder: value set outside a record");
        if (f >= fields.size())
            throw std::out_of_range("PacketBuilder: field index out of range");
    }
    void checkKind(std::size_t f, bool ok) const {
        // The index is checked first, because the message below reads fields[f].
        check(f);
        if (!ok)
            throw std::logic_error("PacketBuilder: value of the wrong kind for field " +
                                   fields[f].name);
    }
};

PacketBuilder::PacketBuilder(std::vector<FieldDef> fields, std::uint32_t options)
    : state_(std::make_unique<State>()) {
    ValidateFieldDefs(fields);
    state_->fields = std::move(fields);
    state_->options = options;
    state_->columns.resize(state_->fields.size());
    // The leading zero offset gives a text column one more offset than it has records, and lets
    // textStart work for the first record.
    for (std::size_t f = 0; f < state_->fields.size(); ++f) {
        const FieldKind k = state_->fields[f].kind;
        if (k == FieldKind::String || k == FieldKind::Memo)
            state_->columns[f].values.assign(pf::kTextOffsetSize, '\0');
    }
}

PacketBuilder::~PacketBuilder() = default;

void PacketBuilder::beginRecord() {
    State& s = *state_;
    if (s.inRecord || s.finished)
        throw std::logic_error("PacketBuilder: beginRecord out of turn");
    if (s.fields.empty())
        throw PacketError("A packet without fields holds no records");
    if (s.records >= pf::kMaxRecordCount)
        throw PacketError("Packet has too many records");
    s.inRecord = true;
    for (std::size_t f = 0; f < s.fields.size(); ++f) {
        State::Column& c = s.columns[f];
        // A bitmap byte serves eight records, so a new one is needed at records 0, 8, 16 and so
        // on.
        if ((s.records & 7) == 0)
            c.nulls.push_back('\0');
        // Fixed-size kinds also get a zeroed slot here, which the setters find by counting back
        // from the end of values.
        s.setNullBit(f, true);
        if (s.fields[f].kind == FieldKind::Float)
            c.values.append(pf::kFloatValueSize, '\0');
        else if (s.fields[f].kind == FieldKind::Date)
            c.values.append(pf::kDateValueSize, '\0');
    }
}

void PacketBuilder::setNull(std::size_t field) {
    State& s = *state_;
    s.check(field);
    State::Column& c = s.columns[field];
    s.setNullBit(field, true);
    switch (s.fields[field].kind) {
        case FieldKind::Float:
            StoreU64(c.values.data() + c.values.size() - pf::kFloatValueSize, 0);
            break;
        case FieldKind::Date:
            StoreU32(c.values.data() + c.values.size() - pf::kDateValueSize, 0);
            break;
        case FieldKind::String:
        case FieldKind::Memo:
            // Drops text set earlier in this record; without it endRecord would give the null
            // value a nonzero length.
            c.text.resize(s.textStart(field));
            break;
    }
}

void PacketBuilder::setFloat(std::size_t field, double value) {
    State& s = *state_;
    // The bounds test comes before the kind lookup because this argument is evaluated before
    // checkKind can reject the index.
    s.checkKind(field, s.fields.size() > field && s.fields[field].kind == FieldKind::Float);
    std::string& v = s.columns[field].values;
    StoreU64(v.data() + v.size() - pf::kFloatValueSize, std::bit_cast<std::uint64_t>(value));
    s.setNullBit(field, false);
}

void PacketBuilder::setDate(std::size_t field, DateDays days) {
    State& s = *state_;
    s.checkKind(field, s.fields.size() > field && s.fields[field].kind == FieldKind::Date);
    std::string& v = s.columns[field].values;
    // Negative days keep their two's complement bits: -1 is stored as 0xFFFFFFFF.
    StoreU32(v.data() + v.size() - pf::kDateValueSize, static_cast<std::uint32_t>(days));
    s.setNullBit(field, false);
}

void PacketBuilder::setText(std::size_t field, std::string_view text) {
    State& s = *state_;
    const bool isText = s.fields.size() > field && (s.fields[field].kind == FieldKind::String ||
                                                    s.fields[field].kind == FieldKind::Memo);
    s.checkKind(field, isText);
    const FieldDef& def = s.fields[field];
    // The limit counts bytes and applies to String only. It is tested before anything changes, so
    // a rejected value leaves the earlier one in place.
    if (def.kind == FieldKind::String && text.size() > def.size)
        throw PacketError("Value of field '" + def.name + "' is longer than " +
                          std::to_string(def.size) + " characters");
    State::Column& c = s.columns[field];
    // A second call in the same record replaces the text instead of extending it. Empty text is
    // still non-null, told from null by the bitmap alone.
    c.text.resize(s.textStart(field));
    c.text.append(text);
    s.setNullBit(field, false);
}

void PacketBuilder::endRecord() {
    State& s = *state_;
    if (!s.inRecord)
        throw std::logic_error("PacketBuilder: endRecord without beginRecord");
    for (std::size_t f = 0; f < s.fields.size(); ++f) {
        const FieldKind k = s.fields[f].kind;
        if (k == FieldKind::String || k == FieldKind::Memo) {
            std::string& v = s.columns[f].values;
            v.resize(v.size() + pf::kTextOffsetSize);
            // Texts "ab", null and "cde" produce the offsets 0, 2, 2, 5.
            StoreU64(v.data() + v.size() - pf::kTextOffsetSize, s.columns[f].text.size());
        }
    }
    ++s.records;
    s.inRecord = false;
}

Packet PacketBuilder::finish() {
    State& s = *state_;
    if (s.inRecord || s.finished)
        throw std::logic_error("PacketBuilder: finish out of turn");
    // Set before encoding, so the builder cannot be used again even if a later step throws.
    s.finished = true;

    // A view of the columns in the packet's own terms, encoded once into the final bytes.
    Packet::Impl view;
    view.options = s.options;
    view.recordCount = s.records;
    view.fields = s.fields;
    view.columns.resize(s.fields.size());
    for (std::size_t f = 0; f < s.fields.size(); ++f) {
        PacketColumn& col = view.columns[f];
        col.kind = s.fields[f].kind;
        // These pointers borrow from the builder's columns, which must stay unchanged until
        // encoding ends.
        col.nulls = reinterpret_cast<const unsigned char*>(s.columns[f].nulls.data());
        col.values = s.columns[f].values.data();
        col.text = s.columns[f].text.data();
    }
    PacketBytes bytes;
    bytes.string.reserve(BinaryPacketSize(view));
    EncodeBinaryPacket(
        view, [&bytes](std::string_view piece) { bytes.string.append(piece); }, nullptr);
    // The encoded bytes now hold everything, so the columns' memory is released before decoding.
    s.columns.clear();
    s.columns.shrink_to_fit();
    bytes.size = bytes.string.size();
    // The sum leaves out the trailer, where the checksum itself is stored.
    const std::uint64_t sum = PacketChecksum(bytes.string.data(), bytes.size - pf::kChecksumSize);
    return Packet::adopt(DecodeBinaryPacket(std::move(bytes), sum));
}

}  // namespace kodrun
