#pragma once
// Reads the little-endian fields of a message payload. Raises WireError when a field runs
// past the end or bytes are left over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kodrun::wire {

class WirePayloadReader {
  public:
    explicit WirePayloadReader(std::string_view payload) : in_(payload) {}
    std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64() { return le(8); }
    std::string_view raw(std::size_t size);
    std::string str16();  // raises WireError when longer than kMaxNameLength
    void finish() const;  // raises WireError when bytes are left over

  private:
    std::uint64_t le(int size);
    std::string_view in_;
    std::size_t pos_ = 0;
};

}  // namespace kodrun::wire
