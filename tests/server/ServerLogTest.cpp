/*
 * Runs LogSafeText over sample texts: CR, LF, tab, NUL and 0x7F must come out as `\xNN` in
 * upper-case hex, so text from a peer cannot start a new log line, while cp1251 letters stay as
 * they are.
 */
#include "server/ServerLog.h"

#include <gtest/gtest.h>

namespace kodrun::server {
namespace {

TEST(ServerLog, ControlBytesOfAPeerNeverSplitALine) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // The NUL case gives its length, 3, because a plain literal would end at the zero byte.
    const Case cases[] = {
        {"plain", "#3 connection from 127.0.0.1:5000", "#3 connection from 127.0.0.1:5000"},
        {"line breaks", "provider 'A\r\n2026-01-01 forged'",
         "provider 'A\\x0D\\x0A2026-01-01 forged'"},
        {"tab and delete", "a\tb\x7F", "a\\x09b\\x7F"},
        {"cp1251 kept", "\xC4\xE0\xF2\xE0", "\xC4\xE0\xF2\xE0"},
        {"nul", std::string("x\0y", 3), "x\\x00y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogSafeText(c.text), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace kodrun::server
