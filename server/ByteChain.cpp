/*
 * Both append calls fill the chain through room(), which hands out a block with free space; they
 * copy as much as fits and ask again until nothing is left. pieces() then exposes the filled parts
 * as views into the blocks.
 */
#include "server/ByteChain.h"

#include <algorithm>
#include <cstring>

namespace kodrun::server {

namespace {

constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
constexpr std::size_t kLargestBlock = std::size_t{16} << 20;

}  // namespace

ByteChain::Block& ByteChain::room() {
    if (!blocks_.empty() && blocks_.back().used < blocks_.back().capacity) {
        return blocks_.back();
    }
    // Capacity doubles from the last block: 100 KiB appended to an empty chain fills 64 KiB and
    // puts the other 36 KiB into a block of 128 KiB.
    Block block;
    block.capacity =
        blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
    // Not value-initialised: the bytes are written before they are read.
    block.data.reset(new char[block.capacity]);
    // Growing the vector moves only the owning pointers, so views from pieces() stay valid after
    // later appends.
    blocks_.push_back(std::move(block));
    return blocks_.back();
}

void ByteChain::append(std::string_view bytes) {
    while (!bytes.empty()) {
        Block& b = room();
        const std::size_t n = std::min(bytes.size(), b.capacity - b.used);
        std::memcpy(b.data.get() + b.used, bytes.data(), n);
        b.used += n;
        size_ += n;
        bytes.remove_prefix(n);
    }
}

void ByteChain::appendZeros(std::size_t count) {
    while (count > 0) {
        Block& b = room();
        const std::size_t n = std::min(count, b.capacity - b.used);
        std::memset(b.data.get() + b.used, 0, n);
        b.used += n;
        size_ += n;
        count -= n;
    }
}

std::vector<std::string_view> ByteChain::pieces() const {
    std::vector<std::string_view> out;
    for (const Block& b : blocks_) {
        if (b.used > 0) {
            out.emplace_back(b.data.get(), b.used);
        }
    }
    return out;
}

}  // namespace kodrun::server
