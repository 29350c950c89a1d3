#pragma once
// Writes the little-endian fields of a message payload: integers and str16 strings (u16
// length, bytes).
#include <cstdint>
#include <string>
#include <string_view>

namespace kodrun::wire {

class WirePayloadWriter {
  public:
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void raw(std::string_view bytes) { out_.append(bytes); }
    void str16(std::string_view text);  // raises WireError when longer than kMaxNameLength
    const std::string& bytes() const { return out_; }

  private:
    void le(std::uint64_t v, int size);
    std::string out_;
};

}  // namespace kodrun::wire
