#pragma once
// Inside of a Packet: the bytes of its canonical binary form and, per field, views into them.
// Only the engine's own files include this.
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Packet.h"
#include "os/Env.h"

struct XXH3_state_s;

namespace kodrun {

inline std::uint64_t LoadU64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}
inline std::uint32_t LoadU32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}
inline std::uint16_t LoadU16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap16(v);
    return v;
}
inline void StoreU64(char* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}
inline void StoreU32(char* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}
inline void StoreU16(char* p, std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap16(v);
    std::memcpy(p, &v, sizeof v);
}

// One field's values inside the packet's bytes.
struct PacketColumn {
    FieldKind kind = FieldKind::String;
    const unsigned char* nulls = nullptr;  // null bitmap
    const char* values = nullptr;          // Float: f64[]; Date: i32[]; text: u64 offsets[]
    const char* text = nullptr;            // String, Memo: the text bytes

    bool isNull(std::size_t r) const { return (nulls[r >> 3] >> (r & 7)) & 1u; }
    double floatAt(std::size_t r) const { return std::bit_cast<double>(LoadU64(values + r * 8)); }
    DateDays dateAt(std::size_t r) const { return static_cast<DateDays>(LoadU32(values + r * 4)); }
    std::string_view textAt(std::size_t r) const {
        const std::uint64_t begin = LoadU64(values + r * 8);
        const std::uint64_t end = LoadU64(values + r * 8 + 8);
        return std::string_view(text + begin, static_cast<std::size_t>(end - begin));
    }
};

// A read-only private mapping of a whole file (ReadPacketFileMapped), shared by the packet and
// a check of its bytes that may still be running (MappedPacketFile). While it lives, its
// address range is listed for the mapped-read fault handler; the destructor unmaps it.
class PacketFileMapping {
  public:
    explicit PacketFileMapping(std::unique_ptr<os::MappedRegion> region)
        : region_(std::move(region)) {}
    PacketFileMapping(const PacketFileMapping&) = delete;
    PacketFileMapping& operator=(const PacketFileMapping&) = delete;
    const char* data() const { return region_->data(); }
    std::size_t size() const { return region_->size(); }

  private:
    std::unique_ptr<os::MappedRegion> region_;
};

struct Packet::Impl {
    // The bytes: a string handed to decode(), a buffer read from a file, or a file's mapping.
    std::string ownedString;
    std::unique_ptr<char[]> ownedBuffer;
    std::shared_ptr<const PacketFileMapping> ownedMapping;
    os::GrowableBuffer ownedGrown;
    const char* data = nullptr;
    std::size_t size = 0;
    // The bytes are exactly those that were decoded (a binary packet as it was read), not a
    // packet built anew from another form.
    bool decodedBinary = false;

    std::uint32_t options = 0;
    std::size_t recordCount = 0;
    std::vector<FieldDef> fields;
    std::vector<PacketColumn> columns;
};

// Bytes of a packet being decoded: a string, a buffer, a grown block or a mapping (exactly
// one is set). A
// mapping is read-only and holds only the binary form.
struct PacketBytes {
    std::string string;
    std::unique_ptr<char[]> buffer;
    std::shared_ptr<const PacketFileMapping> mapping;
    os::GrowableBuffer grown;
    std::size_t size = 0;
    // A string, a buffer or a grown block.
    char* data() { return buffer ? buffer.get() : grown.data() ? grown.data() : string.data(); }
};

bool HasBinaryMagic(const char* data, std::size_t size);
// XXH3-64 with kChecksumSeed, on x86-64 through libxxhash's dispatch to the widest vector unit
// of the CPU (the value is the same on every code path).
std::uint64_t PacketChecksum(const char* data, std::size_t size);
// The same checksum computed piece by piece.
class PacketChecksumState {
  public:
    PacketChecksumState();
    ~PacketChecksumState();
    PacketChecksumState(const PacketChecksumState&) = delete;
    PacketChecksumState& operator=(const PacketChecksumState&) = delete;
    void update(const char* data, std::size_t size);
    std::uint64_t digest() const;

  private:
    XXH3_state_s* state_;
};

// Checks a field list (names, kinds, sizes); raises PacketError naming the fault.
void ValidateFieldDefs(const std::vector<FieldDef>& fields);
bool IsValidFieldName(std::string_view name);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Binary form. `checksum` is the XXH3-64 of bytes [0, size - kChecksumSize), already
// computed while the bytes were read.
std::unique_ptr<Packet::Impl> DecodeBinaryPacket(PacketBytes bytes, std::uint64_t checksum);
std::size_t BinaryPacketSize(const Packet::Impl& packet);
void EncodeBinaryPacket(const Packet::Impl& packet, const ByteSink& sink,
                        const std::vector<std::uint32_t>* order);

// XML form (the bytes are parsed in place).
Packet DecodeXmlPacket(PacketBytes bytes);
void EncodeXmlPacket(const Packet::Impl& packet, const ByteSink& sink,
                     const std::vector<std::uint32_t>* order);

// Dates as text: YYYY-MM-DD (proleptic Gregorian; a year before 1 or after 9999 keeps its
// sign and all its digits).
std::string FormatDate(DateDays days);
bool ParseDate(std::string_view text, DateDays& days);

}  // namespace kodrun
