/*
 * Walks a payload front to back with one cursor; integers and strings all go through raw, so its
 * bounds check covers them too.
 */
#include "wire/WirePayloadReader.h"

#include "wire/WireError.h"
#include "wire/WireProtocol.h"

namespace kodrun::wire {

std::uint64_t WirePayloadReader::le(int size) {
    const std::string_view bytes = raw(static_cast<std::size_t>(size));
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        // Without the unsigned char cast a byte such as 0xFF could sign-extend over the higher
        // bits. Bytes 34 12 give 0x1234.
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return v;
}

std::string_view WirePayloadReader::raw(std::size_t size) {
    // pos_ never passes in_.size(), so this subtraction can't wrap, whereas pos_ + size could.
    if (in_.size() - pos_ < size) {
        throw WireError("message truncated");
    }
    const std::string_view out = in_.substr(pos_, size);
    pos_ += size;
    return out;
}

std::string WirePayloadReader::str16() {
    const std::size_t size = u16();
    if (size > kMaxNameLength) {
        throw WireError("name longer than " + std::to_string(kMaxNameLength) + " bytes");
    }
    return std::string(raw(size));
}

void WirePayloadReader::finish() const {
    if (pos_ != in_.size()) {
        throw WireError("unexpected bytes at the end of a message");
    }
}

}  // namespace kodrun::wire
