/*
 * Splits a host text into the name to look up and a port text, without judging either, and then
 * turns the port text into a number or refuses it.
 */
#include "wire/WireHost.h"

#include <algorithm>

namespace kodrun::wire {

HostAndPort SplitHost(const std::string& host) {
    HostAndPort out;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close != std::string::npos) {
            const std::string rest = host.substr(close + 1);
            // "[::1]:300" gives "::1" and "300". With other text after the bracket, the whole is
            // handled by the rules below.
            if (rest.empty() || rest.front() == ':') {
                out.name = host.substr(1, close - 1);
                if (!rest.empty()) {
                    out.portGiven = true;
                    out.portText = rest.substr(1);
                }
                return out;
            }
        }
    }
    if (std::count(host.begin(), host.end(), ':') == 1) {
        const std::size_t colon = host.find(':');
        out.name = host.substr(0, colon);
        // Set even when nothing follows the colon, so "name:" is refused by PortOf() instead of
        // getting the default port.
        out.portGiven = true;
        out.portText = host.substr(colon + 1);
        return out;
    }
    out.name = host;
    return out;
}

std::optional<std::uint16_t> PortOf(const HostAndPort& host, std::uint16_t defaultPort) {
    if (!host.portGiven) {
        return defaultPort;
    }
    const std::string& t = host.portText;
    // Five digits at most keep the value within 99999, so stoul cannot overflow and throw. Leading
    // zeros pass: "00211" is 211.
    if (t.empty() || t.size() > 5 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned long v = std::stoul(t);
    if (v < 1 || v > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

}  // namespace kodrun::wire
