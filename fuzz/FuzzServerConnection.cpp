// libFuzzer harness: one client connection of the server, fed the bytes of a client (a
// stream of request frames, or anything). The connection answers, refuses or drops the peer,
// and always finishes once the peer has closed its side. The catalogue it serves is a small
// generated one in a temporary database.
#include <cstdint>
#include <cstdlib>

#include "FuzzServerDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kodrun::fuzz::DriveResult r = kodrun::fuzz::DriveServerConnection(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!r.finished)
        std::abort();
    return 0;
}
