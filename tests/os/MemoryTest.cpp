// The growable block keeps what it holds across every growth (the kernel may move it), and the
// machine's memory is known.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "os/Memory.h"

namespace kodrun::os {
namespace {

// The byte at position i of the test pattern.
char PatternAt(std::size_t i) {
    return static_cast<char>((i * 131 + i / 4099) & 0xff);
}

TEST(GrowableBuffer, KeepsItsBytesThroughGrowthsOfEverySize) {
    GrowableBuffer block;
    std::string piece;
    std::size_t total = 0;
    // Pieces of odd sizes, up to well past many doublings of the first room.
    for (std::size_t size : {1u, 7u, 4096u, 65'535u, 65'537u, 1'000'003u, 3u, 5'000'000u}) {
        piece.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            piece[i] = PatternAt(total + i);
        block.append(piece.data(), piece.size());
        total += size;
        ASSERT_EQ(block.size(), total);
        ASSERT_GE(block.capacity(), total);
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < total; ++i)
        wrong += block.data()[i] != PatternAt(i);
    EXPECT_EQ(wrong, 0u);

    // Resizing to write in place, as the connection receives into it.
    const std::size_t at = block.size();
    block.resize(at + 10);
    block.data()[at + 9] = 'z';
    EXPECT_EQ(block.data()[at + 9], 'z');
    EXPECT_EQ(block.data()[0], PatternAt(0));

    // A move hands the memory over; the emptied block holds nothing.
    GrowableBuffer taken(std::move(block));
    EXPECT_EQ(taken.size(), at + 10);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(block.data(), nullptr);
    block = std::move(taken);
    EXPECT_EQ(block.data()[at + 9], 'z');
}

TEST(PhysicalMemory, IsKnownOnThisMachine) {
    // At least 256 MiB, and no more than a petabyte: a count of pages times the page size.
    EXPECT_GE(PhysicalMemoryBytes(), std::uint64_t{256} << 20);
    EXPECT_LE(PhysicalMemoryBytes(), std::uint64_t{1} << 50);
}

}  // namespace
}  // namespace kodrun::os
