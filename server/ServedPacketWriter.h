#pragma once
// Builds a packet straight into its binary form (docs/packet_format.md), for the server to
// send: the columns grow as the records come, and finish() hands them over as the pieces of
// the packet, with the padding and the checksum, without copying them again. The bytes are
// the same canonical byte string the engine writes for these records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Packet.h"
#include "server/ByteChain.h"
#include "server/ServedPacket.h"

namespace kodrun::server {

class ServedPacketWriter {
  public:
    explicit ServedPacketWriter(std::vector<FieldDef> fields, std::uint32_t options = 0);

    void beginRecord();
    // Each field takes at most one value per record; a field given none is empty.
    void setFloat(std::size_t field, double value);
    void setDate(std::size_t field, DateDays days);
    void setText(std::size_t field, std::string_view text);  // raises for an over-long String
    void endRecord();

    std::uint64_t recordCount() const { return records_; }
    ServedPacket finish();

  private:
    struct Column {
        std::string nulls;
        std::string values;  // f64, i32, or u64 text end offsets
        ByteChain text;
        std::uint64_t count = 0;  // values given so far
    };
    void appendNull(std::size_t field);
    Column& take(std::size_t field, FieldKind kind);

    std::vector<FieldDef> fields_;
    std::uint32_t options_;
    std::vector<Column> columns_;
    std::uint64_t records_ = 0;
};

}  // namespace kodrun::server
