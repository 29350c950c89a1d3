/*
 * Collects records column by column and lays them out as one finished packet. For each record the
 * caller calls beginRecord(), sets fields in whatever order, then calls endRecord(), which turns
 * the fields left unset into nulls. Each column keeps a null bitmap, its fixed-size values and,
 * for text, a chain of bytes addressed by end offsets. finish() computes the sizes, moves the
 * columns into the packet, and makes the views and the checksum last.
 */
#include "server/ServedPacketWriter.h"

#include <xxhash.h>

#include <bit>
#include <cstring>
#include <stdexcept>

#include "engine/PacketFormat.h"

namespace kodrun::server {

namespace pf = packet_format;

namespace {

std::size_t Padded(std::size_t n) {
    return (n + pf::kAlignment - 1) / pf::kAlignment * pf::kAlignment;
}

// Overwrites size bytes in place, low byte first; the string must already reach that far.
void Put(std::string& out, std::size_t at, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void Append(std::string& out, std::uint64_t v, int size) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(size));
    Put(out, at, v, size);
}

// Must agree with what finish() lays out, since the header's total size is computed from it before
// the columns are assembled. Text columns have one offset more than records.
std::size_t ValueBytes(FieldKind kind, std::uint64_t n) {
    switch (kind) {
        case FieldKind::Float:
            return static_cast<std::size_t>(n) * pf::kFloatValueSize;
        case FieldKind::Date:
            return Padded(static_cast<std::size_t>(n) * pf::kDateValueSize);
        case FieldKind::String:
        case FieldKind::Memo:
            return (static_cast<std::size_t>(n) + 1) * pf::kTextOffsetSize;
    }
    return 0;
}

}  // namespace

ServedPacketWriter::ServedPacketWriter(std::vector<FieldDef> fields, std::uint32_t options)
    : fields_(std::move(fields)), options_(options), columns_(fields_.size()) {}

// Records 0, 8, 16 and so on open a new bitmap byte in every column; appendNull() relies on the
// last byte being that of the current record.
void ServedPacketWriter::beginRecord() {
    if (records_ % 8 == 0) {
        for (Column& c : columns_) {
            c.nulls.push_back('\0');
        }
    }
}

// A column's count equals records_ until its field is set in this record, then is one more. A
// second value for the same field therefore throws, as does a wrong kind or index.
ServedPacketWriter::Column& ServedPacketWriter::take(std::size_t field, FieldKind kind) {
    if (field >= fields_.size() || fields_[field].kind != kind ||
        columns_[field].count > records_) {
        throw std::logic_error("ServedPacketWriter: value out of turn for a field");
    }
    Column& c = columns_[field];
    ++c.count;
    return c;
}

void ServedPacketWriter::setFloat(std::size_t field, double value) {
    Append(take(field, FieldKind::Float).values, std::bit_cast<std::uint64_t>(value), 8);
}

void ServedPacketWriter::setDate(std::size_t field, DateDays days) {
    Append(take(field, FieldKind::Date).values, static_cast<std::uint32_t>(days), 4);
}

void ServedPacketWriter::setText(std::size_t field, std::string_view text) {
    const FieldDef& def = fields_.at(field);
    // Checked before anything is appended, so a text refused here leaves the column as it was.
    // Memo fields have no limit here.
    if (def.kind == FieldKind::String && text.size() > def.size) {
        throw PacketError("Value of field '" + def.name + "' is longer than " +
                          std::to_string(def.size) + " characters");
    }
    // Any kind but Memo is asked for as String, so take() refuses text for a Float or Date field.
    Column& c = take(field, def.kind == FieldKind::Memo ? FieldKind::Memo : FieldKind::String);
    c.text.append(text);
    // Stores where the text ends. The texts "ab", "" and "cde" give 2, 2, 5, and finish() puts the
    // leading 0 in front.
    Append(c.values, c.text.size(), 8);
}

// A null still takes a value slot, so record i is found at position i. For text the previous end
// is repeated, which makes it empty. Record 10 sets bit 2 of the second bitmap byte.
void ServedPacketWriter::appendNull(std::size_t field) {
    Column& c = columns_[field];
    c.nulls.back() =
        static_cast<char>(static_cast<unsigned char>(c.nulls.back()) | (1u << (records_ % 8)));
    switch (fields_[field].kind) {
        case FieldKind::Float:
            Append(c.values, 0, 8);
            break;
        case FieldKind::Date:
            Append(c.values, 0, 4);
            break;
        case FieldKind::String:
        case FieldKind::Memo:
            Append(c.values, c.text.size(), 8);
            break;
    }
    ++c.count;
}

// Afterwards every column has the same count, one value or null per record.
void ServedPacketWriter::endRecord() {
    for (std::size_t f = 0; f < columns_.size(); ++f) {
        if (columns_[f].count == records_) {
            appendNull(f);
        }
    }
    ++records_;
}

// Moves the columns out of the writer, so it is the last call for a set of records.
ServedPacket ServedPacketWriter::finish() {
    const std::uint64_t n = records_;
    ServedPacket packet;
    packet.recordCount = static_cast<std::uint32_t>(n);
    packet.fields = fields_;

    std::size_t tableSize = 0;
    for (const FieldDef& def : fields_) {
        tableSize += pf::kFieldEntryFixedSize + def.name.size();
    }
    std::size_t total = pf::kHeaderSize + Padded(tableSize);
    // Text sizes are taken here while the chains are still unpadded, and rounded up to what they
    // will occupy.
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        total += Padded(static_cast<std::size_t>((n + 7) / 8)) + ValueBytes(fields_[f].kind, n) +
                 Padded(columns_[f].text.size());
    }
    total += pf::kChecksumSize;
    packet.size = total;

    // Filled with zeros, so the padding after the field table needs no writing of its own.
    std::string head(pf::kHeaderSize + Padded(tableSize), '\0');
    std::memcpy(head.data() + pf::kMagicOffset, pf::kMagic, pf::kMagicSize);
    Put(head, pf::kVersionOffset, pf::kVersion, 2);
    Put(head, pf::kHeaderSizeOffset, pf::kHeaderSize, 2);
    Put(head, pf::kOptionsOffset, options_, 4);
    Put(head, pf::kTotalSizeOffset, total, 8);
    Put(head, pf::kRecordCountOffset, n, 8);
    Put(head, pf::kFieldCountOffset, fields_.size(), 4);
    std::size_t at = pf::kHeaderSize;
    for (const FieldDef& def : fields_) {
        Put(head, at + pf::kFieldKindOffset, static_cast<std::uint8_t>(def.kind), 1);
        Put(head, at + pf::kFieldNameLengthOffset, def.name.size(), 1);
        // Only String fields carry a size limit; the other kinds store 0.
        Put(head, at + pf::kFieldSizeOffset, def.kind == FieldKind::String ? def.size : 0, 4);
        std::memcpy(head.data() + at + pf::kFieldNameOffset, def.name.data(), def.name.size());
        at += pf::kFieldEntryFixedSize + def.name.size();
    }
    packet.parts.push_back(std::move(head));

    // Per column: the null bitmap and the values in one part, then the text's own blocks.
    std::vector<bool> hasText;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        Column& c = columns_[f];
        const bool text =
            fields_[f].kind == FieldKind::String || fields_[f].kind == FieldKind::Memo;
        std::string part = std::move(c.nulls);
        // The bitmap is padded before the values are appended, because range streams look for the
        // values at the padded length.
        part.resize(Padded(part.size()), '\0');
        if (text) {
            part.append(pf::kTextOffsetSize, '\0');  // the first offset, 0
        }
        part.append(c.values);
        part.resize(Padded(part.size()), '\0');
        packet.parts.push_back(std::move(part));
        hasText.push_back(text);
        if (text) {
            // The offsets were recorded before this padding, so the last one still marks the end
            // of the real text.
            c.text.appendZeros(Padded(c.text.size()) - c.text.size());
            packet.chains.push_back(std::move(c.text));
        }
        // The values now live in the part; dropping the column here frees its memory before the
        // next one is assembled.
        c = Column{};
    }
    // Added before any view is taken: growing the vector later could move its strings and leave
    // views of short ones dangling.
    packet.parts.emplace_back(pf::kChecksumSize, '\0');

    // The pieces in order, now that nothing they point into moves any more.
    std::size_t chain = 0;
    packet.pieces.push_back(packet.parts[0]);
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        packet.pieces.push_back(packet.parts[1 + f]);
        if (hasText[f]) {
            for (std::string_view piece : packet.chains[chain++].pieces()) {
                packet.pieces.push_back(piece);
            }
        }
    }
    // The checksum piece is not in the list yet, so the hash covers everything before it, in the
    // order it is sent.
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset_withSeed(state, pf::kChecksumSeed);
    for (std::string_view piece : packet.pieces) {
        XXH3_64bits_update(state, piece.data(), piece.size());
    }
    const XXH64_hash_t sum = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    std::string& checksum = packet.parts.back();
    // Fills the reserved bytes in place, without resizing the string.
    Put(checksum, 0, sum, 8);
    packet.pieces.push_back(checksum);
    return packet;
}

}  // namespace kodrun::server
