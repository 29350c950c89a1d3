#pragma once
// The host of a connection: "name", "name:port" or "[address]:port". A port is split off
// only after "]" or when the text holds exactly one ":", so a bare IPv6 address is a name.
#include <cstdint>
#include <optional>
#include <string>

namespace kodrun::wire {

struct HostAndPort {
    std::string name;      // what the host lookup gets
    std::string portText;  // as written; empty when no port was given
    bool portGiven = false;
};

HostAndPort SplitHost(const std::string& host);

// The port of a split host: the default when none was given, else the number when it is a
// decimal from 1 to 65535; nullopt for anything else.
std::optional<std::uint16_t> PortOf(const HostAndPort& host, std::uint16_t defaultPort);

}  // namespace kodrun::wire
