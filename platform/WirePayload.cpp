/*
 * Packs integers and short strings into little-endian bytes and unpacks them again. PayloadWriter
 * appends to out_, while PayloadReader moves pos_ through in_; its integers and strings all go
 * through raw, which holds the bounds check.
 */
#include "platform/WirePayload.h"

#include "platform/WireError.h"
#include "platform/WireProtocol.h"

namespace kodrun::wire {

// Lowest byte first whatever the byte order of the machine: 0x0102 with size 2 gives 02 01.
void PayloadWriter::le(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) {
        out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void PayloadWriter::u16(std::uint16_t v) {
    le(v, 2);
}
void PayloadWriter::u32(std::uint32_t v) {
    le(v, 4);
}
void PayloadWriter::u64(std::uint64_t v) {
    le(v, 8);
}

// The length is checked before the cast to 16 bits, so it cannot be cut silently.
void PayloadWriter::str16(std::string_view text) {
    if (text.size() > kMaxNameLength) {
        throw WireError("name longer than " + std::to_string(kMaxNameLength) + " bytes");
    }
    u16(static_cast<std::uint16_t>(text.size()));
    out_.append(text);
}

std::uint64_t PayloadReader::le(int size) {
    const std::string_view bytes = raw(static_cast<std::size_t>(size));
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        // Without the unsigned char step, a byte such as 0xFF could be sign-extended and set all
        // higher bits.
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return v;
}

std::string_view PayloadReader::raw(std::size_t size) {
    // pos_ stays within the size, so the subtraction cannot wrap, whereas pos_ + size could.
    if (in_.size() - pos_ < size) {
        throw WireError("message truncated");
    }
    const std::string_view out = in_.substr(pos_, size);
    pos_ += size;
    return out;
}

std::string PayloadReader::str16() {
    const std::size_t size = u16();
    if (size > kMaxNameLength) {
        throw WireError("name longer than " + std::to_string(kMaxNameLength) + " bytes");
    }
    return std::string(raw(size));
}

void PayloadReader::finish() const {
    if (pos_ != in_.size()) {
        throw WireError("unexpected bytes at the end of a message");
    }
}

}  // namespace kodrun::wire
