#pragma once
// Every size, offset and name of the packet's binary and XML forms. docs/packet_format.md
// describes the layout these constants spell out. All integers are little-endian.
#include <cstddef>
#include <cstdint>

namespace kodrun::packet_format {

// ---- Header (kHeaderSize bytes at offset 0) ----
// The magic: a byte with the high bit set (catches 7-bit transfers), the letters "KDP",
// CR LF (catches line-end conversion), ^Z (stops a DOS "type"), LF.
inline constexpr unsigned char kMagic[] = {0x89, 'K', 'D', 'P', '\r', '\n', 0x1A, '\n'};
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kMagicSize = sizeof kMagic;
inline constexpr std::size_t kVersionOffset = 8;       // u16: kVersion
inline constexpr std::size_t kHeaderSizeOffset = 10;   // u16: kHeaderSize
inline constexpr std::size_t kOptionsOffset = 12;      // u32: kPacketOption* flags
inline constexpr std::size_t kTotalSizeOffset = 16;    // u64: bytes of the whole packet
inline constexpr std::size_t kRecordCountOffset = 24;  // u64: number of records
inline constexpr std::size_t kFieldCountOffset = 32;   // u32: number of fields
inline constexpr std::size_t kReservedOffset = 36;     // zero bytes up to kHeaderSize
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::uint16_t kVersion = 1;

// ---- Field table (right after the header, one entry per field, in field order) ----
inline constexpr std::size_t kFieldKindOffset = 0;        // u8: FieldKind (1..4)
inline constexpr std::size_t kFieldNameLengthOffset = 1;  // u8: 1..kMaxFieldNameLength
inline constexpr std::size_t kFieldReservedOffset = 2;    // u16: zero
inline constexpr std::size_t kFieldSizeOffset = 4;        // u32: String: max characters; else 0
inline constexpr std::size_t kFieldNameOffset = 8;        // name bytes follow
inline constexpr std::size_t kFieldEntryFixedSize = 8;
inline constexpr std::size_t kMaxFieldNameLength = 64;
inline constexpr std::size_t kMaxFieldCount = 1024;
// Records are addressed by 32-bit indexes, rows of a set by int.
inline constexpr std::uint64_t kMaxRecordCount = 0x7FFFFFFF;

// ---- Columns (one block per field, in field order, each starting kAlignment-aligned) ----
// A block holds the null bitmap (ceil(records / 8) bytes, bit i of byte i / 8, least
// significant first, set when record i is empty; unused bits zero), padded to kAlignment,
// then the values:
//   Float:  records x f64 (IEEE 754 binary64); an empty value holds +0.0;
//   Date:   records x i32 days since 1970-01-01; an empty value holds 0;
//   String, Memo: (records + 1) x u64 offsets into the text bytes that follow (first 0,
//           never decreasing, last = text size; an empty value has length 0), then the text.
// Every block ends with zero padding up to kAlignment.
inline constexpr std::size_t kAlignment = 8;
inline constexpr std::size_t kFloatValueSize = 8;
inline constexpr std::size_t kDateValueSize = 4;
inline constexpr std::size_t kTextOffsetSize = 8;

// ---- Trailer (last kChecksumSize bytes) ----
// u64 XXH3-64 (seed kChecksumSeed) of every byte before the trailer.
inline constexpr std::size_t kChecksumSize = 8;
inline constexpr std::uint64_t kChecksumSeed = 0;

// Smallest possible packet: a header, no fields, no records, a trailer.
inline constexpr std::size_t kMinimumPacketSize = kHeaderSize + kChecksumSize;

// Files are read and written in pieces of this size.
inline constexpr std::size_t kIoChunkSize = std::size_t{1} << 20;

// ---- XML form ----
inline constexpr const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
inline constexpr const char kXmlRoot[] = "packet";          // attributes version, options
inline constexpr const char kXmlVersionAttr[] = "version";  // kVersion
inline constexpr const char kXmlOptionsAttr[] = "options";  // decimal kPacketOption* flags
inline constexpr const char kXmlFields[] = "fields";
inline constexpr const char kXmlField[] = "field";  // attributes name, kind, size
inline constexpr const char kXmlFieldNameAttr[] = "name";
inline constexpr const char kXmlFieldKindAttr[] = "kind";  // Float, String, Date, Memo
inline constexpr const char kXmlFieldSizeAttr[] = "size";  // String only
inline constexpr const char kXmlRecords[] = "records";
inline constexpr const char kXmlRecord[] = "record";  // one attribute per non-empty value

}  // namespace kodrun::packet_format
