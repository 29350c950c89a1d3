// The millisecond tick count: it counts milliseconds (not micro- or nanoseconds) and does not
// go back.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "os/TickCount.h"

namespace {

TEST(GetTickCount32, CountsMillisecondsOfTheMonotonicClock) {
    const std::uint32_t before = kodrun::GetTickCount32();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const std::uint32_t after = kodrun::GetTickCount32();
    const std::uint32_t elapsed = after - before;  // right across a wrap as well
    EXPECT_GE(elapsed, 60u);
    EXPECT_LT(elapsed, 5000u);

    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto expected =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                   static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
    EXPECT_LT(static_cast<std::uint32_t>(expected - kodrun::GetTickCount32()) + 50u, 100u);
}

}  // namespace
