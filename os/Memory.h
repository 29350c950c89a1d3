#pragma once
// Memory facts and memory that grows in place.
#include <cstddef>
#include <cstdint>

namespace kodrun::os {

// The machine's physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();

// A block of bytes that grows at its end without copying what it holds: on Linux an anonymous
// private mapping moved by the kernel (mremap) when it outgrows its address range, so a grow
// never touches the bytes already written and never zeroes ahead of need; elsewhere a
// reallocation. Pages the block has reserved but not yet written cost no memory. Move-only;
// the destructor gives the memory back.
class GrowableBuffer {
  public:
    GrowableBuffer() = default;
    ~GrowableBuffer();
    GrowableBuffer(GrowableBuffer&& other) noexcept;
    GrowableBuffer& operator=(GrowableBuffer&& other) noexcept;
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    // Makes room for `size` bytes in all (never shrinks); the first size() bytes stay as they
    // are and data() may move. Raises std::bad_alloc when the system refuses the memory.
    void reserve(std::size_t size);
    // Appends `size` bytes, growing the block as needed (the room doubles, so a block filled
    // piece by piece is moved O(log n) times, and a move copies no bytes).
    void append(const char* bytes, std::size_t size);
    // Makes the block `size` bytes long: bytes beyond the old size are whatever the memory
    // holds (zero for fresh pages), to be written by the caller through data().
    void resize(std::size_t size);

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kodrun::os
