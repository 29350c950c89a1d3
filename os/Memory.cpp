/*
 * Tells the size of physical memory and implements a byte block that grows by remapping or
 * reallocating. append() goes through resize(), which picks a doubled room, and reserve() obtains
 * it from the system. The capacity is also the length given back to munmap, so it must match the
 * mapping exactly.
 */
#include "os/Memory.h"

#include <cstring>
#include <new>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kodrun::os {

std::uint64_t PhysicalMemoryBytes() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    // The call requires the structure's size to be filled in beforehand.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
}

namespace {

// The first room a block takes, then doubled.
constexpr std::size_t kFirstRoom = std::size_t{1} << 16;

#ifndef _WIN32
std::size_t PageRound(std::size_t size) {
    // Rounds up to whole pages: with pages of 4096 bytes, 5000 becomes 8192 and 8192 stays.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}
#endif

}  // namespace

GrowableBuffer::~GrowableBuffer() {
    if (!data_)
        return;
#ifdef _WIN32
    std::free(data_);
#else
    ::munmap(data_, capacity_);
#endif
}

GrowableBuffer::GrowableBuffer(GrowableBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

GrowableBuffer& GrowableBuffer::operator=(GrowableBuffer&& other) noexcept {
    if (this != &other) {
        // Takes over the old block and frees it at the end of this scope.
        GrowableBuffer gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void GrowableBuffer::reserve(std::size_t size) {
    if (size <= capacity_)
        return;
#ifdef _WIN32
    // On failure the old block stays valid and data_ still points to it, so the object is
    // unchanged when the exception leaves.
    void* moved = std::realloc(data_, size);
    if (!moved)
        throw std::bad_alloc();
    data_ = static_cast<char*>(moved);
    capacity_ = size;
#else
    const std::size_t room = PageRound(size);
    void* address =
        data_ ? ::mremap(data_, capacity_, room, MREMAP_MAYMOVE)
              : ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        throw std::bad_alloc();
    // Large pages where the system offers them: far fewer faults while the block fills.
    (void)::madvise(address, room, MADV_HUGEPAGE);
    data_ = static_cast<char*>(address);
    capacity_ = room;
#endif
}

void GrowableBuffer::resize(std::size_t size) {
    if (size > capacity_) {
        // A first request for 200000 bytes goes from 65536 over 131072 to 262144. Where doubling
        // would overflow, the exact size is taken.
        std::size_t room = capacity_ ? capacity_ : kFirstRoom;
        while (room < size)
            room = room > (SIZE_MAX >> 1) ? size : room * 2;
        reserve(room);
    }
    // A smaller size moves only the end; the room is kept.
    size_ = size;
}

void GrowableBuffer::append(const char* bytes, std::size_t size) {
    // The old end is noted before resize() changes it, and data_ is read afterwards because the
    // block may have moved.
    const std::size_t at = size_;
    resize(at + size);
    std::memcpy(data_ + at, bytes, size);
}

}  // namespace kodrun::os
