#pragma once
// An append-only run of bytes kept in blocks that never move, so that growing it never
// copies what is already there (a string that doubles copies and page-faults its bytes
// again at every step). Blocks grow from 64 KiB to 16 MiB.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace kodrun::server {

class ByteChain {
  public:
    ByteChain() = default;
    ByteChain(ByteChain&&) noexcept = default;
    ByteChain& operator=(ByteChain&&) noexcept = default;

    void append(std::string_view bytes);
    void appendZeros(std::size_t count);
    std::size_t size() const { return size_; }
    // The bytes in order, one view per block in use.
    std::vector<std::string_view> pieces() const;

  private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    Block& room();

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
};

}  // namespace kodrun::server
