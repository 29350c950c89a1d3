#pragma once
// The system's millisecond tick count: milliseconds since the system started, in 32 bits, so
// it wraps around after about 49.7 days. Differences of two readings taken less than that
// apart are right when computed in unsigned 32-bit arithmetic.
#include <cstdint>

namespace kodrun {

std::uint32_t GetTickCount32();

}  // namespace kodrun
