// Splitting the connection's host into the name looked up and the port.
#include <gtest/gtest.h>

#include "wire/WireHost.h"
#include "wire/WireProtocol.h"

namespace kodrun::wire {
namespace {

TEST(WireHost, SplitsThePortOnlyAfterABracketOrASingleColon) {
    struct Case {
        const char* host;
        const char* name;
        int port;  // -1: refused
    };
    const Case cases[] = {
        {"server", "server", 211},
        {"server:5000", "server", 5000},
        {"127.0.0.1:65535", "127.0.0.1", 65535},
        {"[::1]:4000", "::1", 4000},
        {"[fd00::2]", "fd00::2", 211},
        {"fd00::2", "fd00::2", 211},  // two colons: an address, no port
        {"::1", "::1", 211},
        {"a:b:c", "a:b:c", 211},
        {" server ", " server ", 211},  // used as given
        {"", "", 211},
        {"server:", "server", -1},
        {"server:0", "server", -1},
        {"server:65536", "server", -1},
        {"server:21x", "server", -1},
        {"server:+21", "server", -1},
        {"[::1]:", "::1", -1},
        {"[::1]x", "[::1]x", 211},  // not a bracketed address with a port
    };
    for (const Case& c : cases) {
        const HostAndPort split = SplitHost(c.host);
        EXPECT_EQ(split.name, c.name) << "host '" << c.host << "'";
        const std::optional<std::uint16_t> port = PortOf(split, kDefaultPort);
        if (c.port < 0) {
            EXPECT_FALSE(port.has_value()) << "host '" << c.host << "'";
        } else {
            ASSERT_TRUE(port.has_value()) << "host '" << c.host << "'";
            EXPECT_EQ(*port, c.port) << "host '" << c.host << "'";
        }
    }
}

}  // namespace
}  // namespace kodrun::wire
