/*
 * Appends each field to one growing buffer, lowest byte first, so call order is field order in the
 * payload.
 */
#include "wire/WirePayloadWriter.h"

#include "wire/WireError.h"
#include "wire/WireProtocol.h"

namespace kodrun::wire {

void WirePayloadWriter::le(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) {
        out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void WirePayloadWriter::u16(std::uint16_t v) {
    le(v, 2);
}
void WirePayloadWriter::u32(std::uint32_t v) {
    le(v, 4);
}
void WirePayloadWriter::u64(std::uint64_t v) {
    le(v, 8);
}

void WirePayloadWriter::str16(std::string_view text) {
    // Checked before anything is appended, so a refused name leaves the buffer unchanged; the
    // limit also keeps the u16 cast below lossless.
    if (text.size() > kMaxNameLength) {
        throw WireError("name longer than " + std::to_string(kMaxNameLength) + " bytes");
    }
    u16(static_cast<std::uint16_t>(text.size()));
    out_.append(text);
}

}  // namespace kodrun::wire
