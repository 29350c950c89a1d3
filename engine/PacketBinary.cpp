// The packet's binary form: checking and viewing a packet's bytes, and writing them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"

namespace kodrun {

namespace pf = packet_format;

namespace {

// Rounds up to the next multiple of kAlignment; the mask works only for a power of two. With an
// alignment of 8, 13 becomes 20 & ~7 = 16 and 16 stays 16.
constexpr std::size_t Padded(std::size_t n) {
    return (n + pf::kAlignment - 1) & ~(pf::kAlignment - 1);
}

std::size_t BitmapSize(std::size_t records) {
    return (records + 7) / 8;
}

[[noreturn]] void Damaged(const char* what) {
    throw PacketError(std::string("Packet is damaged (") + what + ")");
}

// Walks the bytes between the header and the trailer; every step is bounds-checked.
class Reader {
  public:
    // begin must not exceed end, because take subtracts pos_ from end_ unsigned.
    Reader(const char* data, std::size_t begin, std::size_t end)
        : data_(data), pos_(begin), end_(end) {}

    const char* take(std::size_t n, const char* what) {
        // Compared with what is left rather than adding n to pos_, since a huge n could wrap that
        // sum past the check.
        if (n > end_ - pos_)
            Damaged(what);
        const char* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    void skipPadding(const char* what) {
        // Measured from the packet's start, while the writer's padFrom measures from the block's;
        // the two agree as long as blocks begin on aligned offsets. Nonzero padding is refused,
        // which keeps one byte form per packet.
        const std::size_t pad = Padded(pos_) - pos_;
        const char* p = take(pad, what);
        for (std::size_t i = 0; i < pad; ++i) {
            if (p[i] != 0)
                Damaged(what);
        }
    }
    bool atEnd() const { return pos_ == end_; }

  private:
    const char* data_;
    std::size_t pos_;
    std::size_t end_;
};

void ParseFieldTable(Reader& in, std::size_t fieldCount, std::vector<FieldDef>& fields) {
    fields.reserve(fieldCount);
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const char* entry = in.take(pf::kFieldEntryFixedSize, "field table");
        FieldDef def;
        // The byte is cast unchecked here; ValidateFieldDefs below rejects unknown kinds before
        // ParseColumn switches on them.
        def.kind = static_cast<FieldKind>(static_cast<unsigned char>(entry[pf::kFieldKindOffset]));
        // Read as unsigned, so lengths from 128 up do not turn negative where char is signed.
        const auto nameLength = static_cast<unsigned char>(entry[pf::kFieldNameLengthOffset]);
        if (LoadU16(entry + pf::kFieldReservedOffset) != 0)
            Damaged("field table");
        def.size = LoadU32(entry + pf::kFieldSizeOffset);
        def.name.assign(in.take(nameLength, "field table"), nameLength);
        fields.push_back(std::move(def));
    }
    in.skipPadding("field table");
    ValidateFieldDefs(fields);
}

// Points col at the packet's own bytes instead of copying, so the column is valid only while the
// packet keeps them. The blocks must be taken in the order WriteColumn puts them: bitmap, padding,
// then values or offsets and text.
void ParseColumn(Reader& in, const FieldDef& def, std::size_t n, PacketColumn& col) {
    col.kind = def.kind;
    const std::size_t bitmapSize = BitmapSize(n);
    col.nulls = reinterpret_cast<const unsigned char*>(in.take(bitmapSize, "null bitmap"));
    // Bits past the last record must be zero. With 10 records the bitmap has 2 bytes, and the
    // second shifted right by 2 must leave nothing.
    if (n % 8 != 0 && (col.nulls[bitmapSize - 1] >> (n % 8)) != 0)
        Damaged("null bitmap");
    in.skipPadding("null bitmap");
    // An empty value's slot holds zero bytes: one packet, one byte form.
    auto checkEmptySlots = [&](std::size_t width) {
        for (std::size_t b = 0; b < bitmapSize; ++b) {
            // A zero byte has no nulls among its records, so columns with few nulls are checked
            // quickly.
            if (col.nulls[b] == 0)
                continue;
            for (std::size_t r = b * 8; r < std::min(n, b * 8 + 8); ++r) {
                if (!col.isNull(r))
                    continue;
                const char* slot = col.values + r * width;
                for (std::size_t i = 0; i < width; ++i) {
                    if (slot[i] != 0)
                        Damaged("value under an empty value");
                }
            }
        }
    };
    switch (def.kind) {
        case FieldKind::Float:
            // No padding step follows Float values, and BinaryPacketSize counts none either, so
            // their width has to be a multiple of kAlignment.
            col.values = in.take(n * pf::kFloatValueSize, "values");
            checkEmptySlots(pf::kFloatValueSize);
            break;
        case FieldKind::Date:
            col.values = in.take(n * pf::kDateValueSize, "values");
            checkEmptySlots(pf::kDateValueSize);
            in.skipPadding("values");
            break;
        case FieldKind::String:
        case FieldKind::Memo: {
            // Value r runs from offset r to offset r + 1, hence one more offset than records.
            // Lengths 3, 0 and 5 are stored as 0, 3, 3, 8.
            col.values = in.take((n + 1) * pf::kTextOffsetSize, "text offsets");
            std::uint64_t prev = LoadU64(col.values);
            if (prev != 0)
                Damaged("text offsets");
            const bool sized = def.kind == FieldKind::String;
            for (std::size_t r = 0; r < n; ++r) {
                const std::uint64_t next = LoadU64(col.values + (r + 1) * pf::kTextOffsetSize);
                // Offsets may repeat but not fall; otherwise the unsigned length below would wrap.
                if (next < prev)
                    Damaged("text offsets");
                const std::uint64_t length = next - prev;
                // A null must span no text, and only String has a length limit, since
                // ValidateFieldDefs holds a Memo's size at 0.
                if (length != 0 && (col.isNull(r) || (sized && length > def.size)))
                    Damaged("text offsets");
                prev = next;
            }
            // A total beyond size_t would be cut by the cast below and pass take with too small a
            // length.
            if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
                if (prev > SIZE_MAX)
                    Damaged("text");
            }
            col.text = in.take(static_cast<std::size_t>(prev), "text");
            in.skipPadding("text");
            break;
        }
    }
}

// Writes the canonical bytes in kIoChunkSize pieces while hashing them.
class ChunkWriter {
  public:
    explicit ChunkWriter(const ByteSink& sink) : sink_(sink), buffer_(new char[pf::kIoChunkSize]) {}
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    void put(const void* bytes, std::size_t n) {
        const char* p = static_cast<const char*>(bytes);
        // A piece at least as large as the buffer skips it, after a flush so that earlier bytes
        // still go out first.
        if (n >= pf::kIoChunkSize) {
            flush();
            emit(p, n);
            return;
        }
        if (n > pf::kIoChunkSize - used_)
            flush();
        std::memcpy(buffer_.get() + used_, p, n);
        used_ += n;
    }
    void putU64(std::uint64_t v) {
        char b[8];
        StoreU64(b, v);
        put(b, 8);
    }
    void zeros(std::size_t n) {
        static const char kZeros[pf::kAlignment] = {};
        while (n > 0) {
            const std::size_t k = std::min(n, sizeof kZeros);
            put(kZeros, k);
            n -= k;
        }
    }
    void padFrom(std::size_t written) { zeros(Padded(written) - written); }
    void finish() {
        flush();
        char sum[pf::kChecksumSize];
        // The checksum goes straight to the sink, not through emit, so it is not hashed; the
        // decoding side also hashes only what precedes it. Nothing may be put after this.
        StoreU64(sum, hash_.digest());
        sink_(std::string_view(sum, sizeof sum));
    }

  private:
    void flush() {
        if (used_ > 0) {
            emit(buffer_.get(), used_);
            used_ = 0;
        }
    }
    void emit(const char* p, std::size_t n) {
        hash_.update(p, n);
        sink_(std::string_view(p, n));
    }

    const ByteSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    PacketChecksumState hash_;
};

// The last offset is the total, because offsets start at 0.
std::uint64_t TextSize(const PacketColumn& col, std::size_t n) {
    return LoadU64(col.values + n * pf::kTextOffsetSize);
}

// Records written in another order are read from all over the packet, one cache miss or more
// each; the reads of the records this many places ahead are started early (prefetched), so
// that their misses overlap instead of following one another.
constexpr std::size_t kPrefetchAhead = 32;

void Prefetch(const void* p) {
    __builtin_prefetch(p, 0, 3);
}

void WriteColumn(ChunkWriter& out, const PacketColumn& col, std::size_t n,
                 const std::vector<std::uint32_t>* order) {
    // Maps an output position to the record that goes there; without an order they are the same.
    auto rec = [order](std::size_t p) -> std::size_t { return order ? (*order)[p] : p; };
    // Null bitmap.
    const std::size_t bitmapSize = BitmapSize(n);
    if (!order) {
        out.put(col.nulls, bitmapSize);
    } else {
        for (std::size_t b = 0; b < bitmapSize; ++b) {
            // Reordered nulls land on other bits, so the bitmap is rebuilt a byte at a time. Bits
            // past n stay zero, as ParseColumn demands.
            unsigned char byte = 0;
            for (std::size_t k = 0; k < 8 && b * 8 + k < n; ++k) {
                if (col.isNull(rec(b * 8 + k)))
                    byte = static_cast<unsigned char>(byte | (1u << k));
            }
            out.put(&byte, 1);
        }
    }
    out.padFrom(bitmapSize);
    switch (col.kind) {
        case FieldKind::Float:
        case FieldKind::Date: {
            const std::size_t width =
                col.kind == FieldKind::Float ? pf::kFloatValueSize : pf::kDateValueSize;
            if (!order) {
                out.put(col.values, n * width);
            } else {
                for (std::size_t p = 0; p < n; ++p) {
                    if (p + kPrefetchAhead < n)
                        Prefetch(col.values + rec(p + kPrefetchAhead) * width);
                    out.put(col.values + rec(p) * width, width);
                }
            }
            out.padFrom(n * width);
            break;
        }
        case FieldKind::String:
        case FieldKind::Memo: {
            // A value's offsets first (two places ahead of its text), then its first bytes.
            auto prefetchOffsets = [&](std::size_t p) {
                // Reads in packet order run forward through memory, so only a reordered write asks
                // for them ahead.
                if (order && p < n)
                    Prefetch(col.values + rec(p) * pf::kTextOffsetSize);
            };
            // Offsets are summed anew because the order changes them: lengths 3, 5, 2 written as
            // records 2, 0, 1 give 0, 2, 5, 10.
            std::uint64_t offset = 0;
            out.putU64(0);
            for (std::size_t p = 0; p < n; ++p) {
                prefetchOffsets(p + kPrefetchAhead);
                offset += col.textAt(rec(p)).size();
                out.putU64(offset);
            }
            if (!order) {
                out.put(col.text, static_cast<std::size_t>(offset));
            } else {
                for (std::size_t p = 0; p < n; ++p) {
                    // At p = 100 this asks for the offsets of position 164, and the next step for
                    // the text of position 132. textAt must read that record's offsets to find its
                    // text, and they were asked for at p = 68.
                    prefetchOffsets(p + 2 * kPrefetchAhead);
                    if (p + kPrefetchAhead < n)
                        Prefetch(col.textAt(rec(p + kPrefetchAhead)).data());
                    const std::string_view t = col.textAt(rec(p));
                    out.put(t.data(), t.size());
                }
            }
            out.padFrom(static_cast<std::size_t>(offset));
            break;
        }
    }
}

}  // namespace

// Must agree to the byte with what EncodeBinaryPacket puts out: the result goes into the header,
// and the decoder refuses a packet whose length differs from it.
std::size_t BinaryPacketSize(const Packet::Impl& packet) {
    const std::size_t n = packet.recordCount;
    std::size_t size = pf::kHeaderSize;
    std::size_t table = 0;
    for (const FieldDef& f : packet.fields)
        table += pf::kFieldEntryFixedSize + f.name.size();
    size += Padded(table);
    for (const PacketColumn& col : packet.columns) {
        size += Padded(BitmapSize(n));
        switch (col.kind) {
            case FieldKind::Float:
                size += n * pf::kFloatValueSize;
                break;
            case FieldKind::Date:
                size += Padded(n * pf::kDateValueSize);
                break;
            case FieldKind::String:
            case FieldKind::Memo:
                size += (n + 1) * pf::kTextOffsetSize +
                        Padded(static_cast<std::size_t>(TextSize(col, n)));
                break;
        }
    }
    return size + pf::kChecksumSize;
}

std::unique_ptr<Packet::Impl> DecodeBinaryPacket(PacketBytes bytes, std::uint64_t checksum) {
    auto impl = std::make_unique<Packet::Impl>();
    impl->size = bytes.size;
    impl->ownedString = std::move(bytes.string);
    impl->ownedBuffer = std::move(bytes.buffer);
    impl->ownedMapping = std::move(bytes.mapping);
    impl->ownedGrown = std::move(bytes.grown);
    // Taken after the moves: a short string can keep its characters inside the object, so a
    // pointer from before would be left behind.
    impl->data = impl->ownedMapping        ? impl->ownedMapping->data()
                 : impl->ownedBuffer       ? impl->ownedBuffer.get()
                 : impl->ownedGrown.data() ? impl->ownedGrown.data()
                                           : impl->ownedString.data();
    const char* data = impl->data;
    const std::size_t size = impl->size;

    // Fewer bytes than the magic are called truncated when they match its start, otherwise
    // foreign.
    if (size < pf::kMagicSize)
        throw PacketError(HasBinaryMagic(data, size) ? "Packet is truncated" : "Not a data packet");
    if (std::memcmp(data, pf::kMagic, pf::kMagicSize) != 0)
        throw PacketError("Not a data packet");
    // The fixed header and trailer reads below depend on this bound.
    if (size < pf::kMinimumPacketSize)
        throw PacketError("Packet is truncated");
    const std::uint16_t version = LoadU16(data + pf::kVersionOffset);
    if (version != pf::kVersion)
        throw PacketError("Packet version " + std::to_string(version) + " is not supported");
    if (LoadU16(data + pf::kHeaderSizeOffset) != pf::kHeaderSize)
        Damaged("header");
    // Length is compared before the checksum, so a cut-off packet is reported as truncated and not
    // as a mismatch; extra bytes at the end are damage.
    const std::uint64_t total = LoadU64(data + pf::kTotalSizeOffset);
    if (total > size)
        throw PacketError("Packet is truncated");
    if (total < size)
        Damaged("size");
    if (LoadU64(data + size - pf::kChecksumSize) != checksum)
        throw PacketError("Packet checksum mismatch");
    for (std::size_t i = pf::kReservedOffset; i < pf::kHeaderSize; ++i) {
        if (data[i] != 0)
            Damaged("header");
    }

    impl->options = LoadU32(data + pf::kOptionsOffset);
    const std::uint64_t records = LoadU64(data + pf::kRecordCountOffset);
    const std::uint32_t fieldCount = LoadU32(data + pf::kFieldCountOffset);
    // Both counts are capped before they size memory or enter a multiplication. Records without
    // fields are refused, since no column would hold them.
    if (fieldCount > pf::kMaxFieldCount || records > pf::kMaxRecordCount ||
        (fieldCount == 0 && records != 0))
        Damaged("header");
    impl->recordCount = static_cast<std::size_t>(records);

    Reader in(data, pf::kHeaderSize, size - pf::kChecksumSize);
    ParseFieldTable(in, fieldCount, impl->fields);
    // One column per field, in the same order; Packet's accessors check a field index against this
    // size.
    impl->columns.resize(fieldCount);
    for (std::size_t f = 0; f < fieldCount; ++f)
        ParseColumn(in, impl->fields[f], impl->recordCount, impl->columns[f]);
    if (!in.atEnd())
        Damaged("size");
    impl->decodedBinary = true;
    return impl;
}

void EncodeBinaryPacket(const Packet::Impl& packet, const ByteSink& sink,
                        const std::vector<std::uint32_t>* order) {
    if (!order && packet.data) {
        // The packet's own bytes are already the canonical form.
        for (std::size_t pos = 0; pos < packet.size; pos += pf::kIoChunkSize)
            sink(
                std::string_view(packet.data + pos, std::min(pf::kIoChunkSize, packet.size - pos)));
        return;
    }
    const std::size_t n = packet.recordCount;
    ChunkWriter out(sink);
    // Zeroed first because the decoder refuses nonzero reserved bytes.
    char header[pf::kHeaderSize] = {};
    std::memcpy(header + pf::kMagicOffset, pf::kMagic, pf::kMagicSize);
    StoreU16(header + pf::kVersionOffset, pf::kVersion);
    StoreU16(header + pf::kHeaderSizeOffset, pf::kHeaderSize);
    StoreU32(header + pf::kOptionsOffset, packet.options);
    // The length has to be known up front: the sink takes bytes in sequence, so the header cannot
    // be filled in later.
    StoreU64(header + pf::kTotalSizeOffset, BinaryPacketSize(packet));
    StoreU64(header + pf::kRecordCountOffset, n);
    StoreU32(header + pf::kFieldCountOffset, static_cast<std::uint32_t>(packet.fields.size()));
    out.put(header, sizeof header);

    std::size_t table = 0;
    for (const FieldDef& f : packet.fields) {
        char entry[pf::kFieldEntryFixedSize] = {};
        entry[pf::kFieldKindOffset] = static_cast<char>(f.kind);
        entry[pf::kFieldNameLengthOffset] = static_cast<char>(f.name.size());
        StoreU32(entry + pf::kFieldSizeOffset, f.size);
        out.put(entry, sizeof entry);
        out.put(f.name.data(), f.name.size());
        table += sizeof entry + f.name.size();
    }
    out.padFrom(table);
    for (const PacketColumn& col : packet.columns)
        WriteColumn(out, col, n, order);
    out.finish();
}

}  // namespace kodrun
