/*
 * Reads a monotonic millisecond clock, so setting the wall clock does not move the count.
 */
#include "os/TickCount.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace kodrun {

std::uint32_t GetTickCount32() {
#ifdef _WIN32
    return static_cast<std::uint32_t>(GetTickCount());
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 4294967 s and 296 ms make 2^32, so the result is 0.
    const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);  // wraps like the system's 32-bit count
#endif
}

}  // namespace kodrun
