/*
 * Copies the pieces in order into one string, reserved at full size beforehand.
 */
#include "server/ServedPacket.h"

namespace kodrun::server {

std::string ServedPacket::joined() const {
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces) {
        out.append(piece);
    }
    return out;
}

}  // namespace kodrun::server
