#pragma once
// The order of a record set's records on its sort field: ascending, stable (records with equal
// keys keep their packet order), text in byte order, empty values first.
#include <cstdint>
#include <vector>

#include "engine/PacketImpl.h"

namespace kodrun {

// Returns the records' packet indexes in sorted order, or an empty vector when the records
// already are in that order (checked in one pass; no sort then).
std::vector<std::uint32_t> SortRecords(const PacketColumn& column, std::size_t records);

}  // namespace kodrun
