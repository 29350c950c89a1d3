/*
 * Hands out a packet as views, either piece by piece from the shared packet or as a record range
 * rebuilt from it. The range constructor lays out the whole output as a list of segments, which
 * fixes the size and the header before any byte leaves. Each call of next() then walks that list,
 * pointing into the shared packet where the bytes can be reused and making the others in a small
 * block. The checksum is accumulated over the bytes as they go out, so the segments must be
 * consumed in order.
 */
#include "server/PacketStream.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/PacketFormat.h"

namespace kodrun::server {

namespace pf = packet_format;

namespace {

// Bytes a range stream makes per call of next(): the views of one chunk point into them.
constexpr std::size_t kMadeBlockSize = std::size_t{16} << 10;

// Rounds up to a multiple of kAlignment; 0 and exact multiples stay as they are. With an alignment
// of 8, 13 would give 20 / 8 * 8 = 16.
std::uint64_t Padded(std::uint64_t n) {
    return (n + pf::kAlignment - 1) / pf::kAlignment * pf::kAlignment;
}

// One bit per record, rounded up to bytes and then padded: 9 records need 2 bytes before the
// padding.
std::uint64_t BitmapBytes(std::uint64_t records) {
    return Padded((records + 7) / 8);
}

// Reads the low byte first, one byte at a time, so neither the host's byte order nor the
// position's alignment matters.
std::uint64_t GetU64(std::string_view bytes, std::uint64_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::uint64_t>(i)]);
    }
    return v;
}

void PutU64(char* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

class WholeStream final : public PacketStream {
  public:
    explicit WholeStream(ServedPacketPtr packet) : packet_(std::move(packet)) {}
    std::uint64_t size() const override { return packet_->size; }
    std::uint32_t recordCount() const override { return packet_->recordCount; }
    // The position is kept between calls, so a piece may be split. With pieces of 6 and 9 bytes
    // and max 10, the first call gives 6 + 4 and the second the remaining 5.
    std::size_t next(std::size_t max, std::vector<std::string_view>& out) override {
        std::size_t given = 0;
        while (given < max && piece_ < packet_->pieces.size()) {
            const std::string_view piece = packet_->pieces[piece_];
            const std::size_t take = std::min(max - given, piece.size() - offset_);
            out.push_back(piece.substr(offset_, take));
            given += take;
            offset_ += take;
            if (offset_ == piece.size()) {
                ++piece_;
                offset_ = 0;
            }
        }
        return given;
    }

  private:
    ServedPacketPtr packet_;
    std::size_t piece_ = 0;
    std::size_t offset_ = 0;
};

class RangeStream final : public PacketStream {
  public:
    RangeStream(ServedPacketPtr packet, std::uint64_t from, std::uint64_t count);
    ~RangeStream() override { XXH3_freeState(hash_); }
    // A copy would free the same hash state twice, and its first segment would still view the
    // header of the original.
    RangeStream(const RangeStream&) = delete;
    RangeStream& operator=(const RangeStream&) = delete;

    std::uint64_t size() const override { return size_; }
    std::uint32_t recordCount() const override { return static_cast<std::uint32_t>(count_); }
    std::size_t next(std::size_t max, std::vector<std::string_view>& out) override;

  private:
    enum class Kind : std::uint8_t { View, Zeros, Bitmap, Offsets, Checksum };
    struct Segment {
        Kind kind;
        std::uint64_t length;
        std::string_view view;  // View: the bytes; Bitmap, Offsets: the whole packet's column
    };
    // Empty segments are dropped, so the steps of next() do not have to deal with a length of 0.
    void add(Kind kind, std::uint64_t length, std::string_view view = {}) {
        if (length > 0) {
            segments_.push_back(Segment{kind, length, view});
        }
    }
    // Writes bytes [at, at + n) of a made segment to `out`.
    void make(const Segment& s, std::uint64_t at, std::size_t n, char* out);

    ServedPacketPtr packet_;
    std::uint64_t from_;
    std::uint64_t count_;
    std::uint64_t size_ = 0;
    char header_[pf::kHeaderSize];
    std::vector<Segment> segments_;
    std::size_t segment_ = 0;
    std::uint64_t offset_ = 0;  // in the current segment
    // One block, overwritten from its start by each call of next(); this is what ends the life of
    // the earlier views.
    std::unique_ptr<char[]> made_;
    XXH3_state_t* hash_;
    char checksum_[pf::kChecksumSize];
};

RangeStream::RangeStream(ServedPacketPtr packet, std::uint64_t from, std::uint64_t count)
    : packet_(std::move(packet)), made_(new char[kMadeBlockSize]), hash_(XXH3_createState()) {
    if (hash_ == nullptr) {
        throw std::bad_alloc();
    }
    XXH3_64bits_reset_withSeed(hash_, pf::kChecksumSeed);
    const ServedPacket& p = *packet_;
    const std::uint64_t n = p.recordCount;
    // Clamping the start first keeps n - from_ from wrapping below zero. Of 10 records, from 8
    // count 5 becomes 8 and 2; from 12 becomes 10 and 0, a packet with no records.
    from_ = std::min(from, n);
    count_ = std::min(count, n - from_);
    const std::uint64_t m = count_;
    const std::string_view head = p.parts.at(0);
    // The header is copied because its total size and record count differ from those of the shared
    // packet; the field table after it is reused as it is.
    std::memcpy(header_, head.data(), pf::kHeaderSize);
    add(Kind::View, pf::kHeaderSize, std::string_view(header_, pf::kHeaderSize));
    add(Kind::View, head.size() - pf::kHeaderSize, head.substr(pf::kHeaderSize));
    std::size_t chain = 0;
    for (std::size_t f = 0; f < p.fields.size(); ++f) {
        const std::string_view column = p.parts.at(1 + f);
        // The values start after the bitmap of the whole packet, so this is measured with n and
        // not with the m records of the range.
        const std::uint64_t values = BitmapBytes(n);
        // The bitmap has to be made, since the range may start in the middle of a byte of the
        // source.
        add(Kind::Bitmap, BitmapBytes(m), column);
        switch (p.fields[f].kind) {
            case FieldKind::Float:
                add(Kind::View, m * pf::kFloatValueSize,
                    column.substr(values + from_ * pf::kFloatValueSize, m * pf::kFloatValueSize));
                break;
            case FieldKind::Date:
                add(Kind::View, m * pf::kDateValueSize,
                    column.substr(values + from_ * pf::kDateValueSize, m * pf::kDateValueSize));
                add(Kind::Zeros, Padded(m * pf::kDateValueSize) - m * pf::kDateValueSize);
                break;
            case FieldKind::String:
            case FieldKind::Memo: {
                // m texts need m + 1 offsets: text k lies between offsets k and k + 1.
                add(Kind::Offsets, (m + 1) * pf::kTextOffsetSize, column.substr(values));
                const std::uint64_t begin = GetU64(column, values + from_ * pf::kTextOffsetSize);
                const std::uint64_t end =
                    GetU64(column, values + (from_ + m) * pf::kTextOffsetSize);
                std::uint64_t at = 0;  // where the chain's current piece starts
                // Adds the overlap of each piece with [begin, end). With two pieces of 100 bytes
                // and the range 90 to 120, the first gives its last 10 bytes and the second its
                // first 20. The chain index advances only for text fields, because the other kinds
                // have no chain.
                for (std::string_view piece : p.chains.at(chain++).pieces()) {
                    const std::uint64_t lo = std::max(at, begin);
                    const std::uint64_t hi = std::min(at + piece.size(), end);
                    if (lo < hi) {
                        add(Kind::View, hi - lo, piece.substr(lo - at, hi - lo));
                    }
                    at += piece.size();
                }
                // The offsets do not count the source's padding, so the range gets zeros for its
                // own text length.
                add(Kind::Zeros, Padded(end - begin) - (end - begin));
                break;
            }
        }
    }
    add(Kind::Checksum, pf::kChecksumSize);
    for (const Segment& s : segments_) {
        size_ += s.length;
    }
    // Written once the segments are summed, and before next() can hash the header; the first
    // segment views header_, so it shows these values.
    PutU64(header_ + pf::kTotalSizeOffset, size_);
    PutU64(header_ + pf::kRecordCountOffset, m);
}

// The result depends only on the position within the segment, so a segment cut by a full block or
// by max can be resumed at any byte.
void RangeStream::make(const Segment& s, std::uint64_t at, std::size_t n, char* out) {
    switch (s.kind) {
        case Kind::View:
            break;
        case Kind::Zeros:
            std::memset(out, 0, n);
            break;
        // With from_ = 3, bit 0 of byte 0 comes from bit 3 of the source's byte 0, and bit 5 from
        // bit 0 of its byte 1. Bits past the last record, padding bytes included, stay 0.
        case Kind::Bitmap:
            // Byte j holds the null bits of records from + 8j .. from + 8j + 7 of the range.
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t j = at + i;
                unsigned byte = 0;
                for (unsigned bit = 0; bit < 8; ++bit) {
                    const std::uint64_t record = 8 * j + bit;
                    if (record >= count_) {
                        break;
                    }
                    const std::uint64_t source = from_ + record;
                    if ((static_cast<unsigned char>(s.view[source / 8]) >> (source % 8)) & 1u) {
                        byte |= 1u << bit;
                    }
                }
                out[i] = static_cast<char>(byte);
            }
            break;
        case Kind::Offsets: {
            // Offset k of the range is offset from + k of the whole packet less offset from.
            const std::uint64_t base = GetU64(s.view, from_ * pf::kTextOffsetSize);
            std::size_t done = 0;
            while (done < n) {
                const std::uint64_t k = (at + done) / pf::kTextOffsetSize;
                // A call may begin or end inside an offset, so the value is encoded whole and only
                // the bytes from skip on that still fit are copied.
                const std::size_t skip =
                    static_cast<std::size_t>((at + done) % pf::kTextOffsetSize);
                char value[pf::kTextOffsetSize];
                PutU64(value, GetU64(s.view, (from_ + k) * pf::kTextOffsetSize) - base);
                const std::size_t take = std::min(n - done, pf::kTextOffsetSize - skip);
                std::memcpy(out + done, value + skip, take);
                done += take;
            }
            break;
        }
        case Kind::Checksum:
            std::memcpy(out, checksum_ + at, n);
            break;
    }
}

std::size_t RangeStream::next(std::size_t max, std::vector<std::string_view>& out) {
    std::size_t given = 0;
    std::size_t made = 0;
    while (given < max && segment_ < segments_.size()) {
        const Segment& s = segments_[segment_];
        std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(max - given, s.length - offset_));
        std::string_view view;
        if (s.kind == Kind::View) {
            view = s.view.substr(offset_, take);
        } else {
            // Only made bytes use up the block; views into the shared packet are limited by max
            // alone.
            take = std::min(take, kMadeBlockSize - made);
            if (take == 0) {
                // A full block means bytes were already given in this call, so the return value is
                // not the 0 that marks the end.
                break;  // the block is full: the rest comes with the next call
            }
            // By now every earlier segment has been hashed. The digest is kept in checksum_, so
            // its bytes may be split over several calls.
            if (s.kind == Kind::Checksum && offset_ == 0) {
                PutU64(checksum_, XXH3_64bits_digest(hash_));
            }
            make(s, offset_, take, made_.get() + made);
            view = std::string_view(made_.get() + made, take);
            made += take;
        }
        // Each byte is hashed once, as it is handed out; the checksum does not cover itself.
        if (s.kind != Kind::Checksum) {
            XXH3_64bits_update(hash_, view.data(), view.size());
        }
        out.push_back(view);
        given += take;
        offset_ += take;
        if (offset_ == s.length) {
            ++segment_;
            offset_ = 0;
        }
    }
    return given;
}

}  // namespace

std::unique_ptr<PacketStream> StreamWholePacket(ServedPacketPtr packet) {
    return std::make_unique<WholeStream>(std::move(packet));
}

std::unique_ptr<PacketStream> StreamRecordRange(ServedPacketPtr packet, std::uint64_t from,
                                                std::uint64_t count) {
    return std::make_unique<RangeStream>(std::move(packet), from, count);
}

// The views are copied before the next call, which may overwrite the block they point into.
std::string ReadWholeStream(PacketStream& stream) {
    std::string out;
    std::vector<std::string_view> views;
    for (;;) {
        views.clear();
        if (stream.next(std::size_t{1} << 20, views) == 0) {
            return out;
        }
        for (std::string_view v : views) {
            out.append(v);
        }
    }
}

}  // namespace kodrun::server
