#pragma once
// Drives one ServerConnection over a socket pair with a client's bytes, as the server's event
// loop would, and collects what the server sends back. Used by the server connection harness
// and by the seed generator (which records a real exchange).
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/CatalogueDb.h"
#include "server/PacketCache.h"
#include "server/ServerConnection.h"
#include "tools/CatalogueGenerator.h"

namespace kodrun::fuzz {

// A small generated catalogue in a temporary database, served by one cache for the process.
inline server::PacketCache& FuzzCatalogue() {
    static server::PacketCache* cache = [] {
        std::signal(SIGPIPE, SIG_IGN);
        static const std::string path =
            (std::filesystem::temp_directory_path() /
             ("kodrun-fuzz-server-" + std::to_string(::getpid()) + ".db"))
                .string();
        std::filesystem::remove(path);
        std::atexit([] {
            std::error_code ec;
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(path + suffix, ec);
        });
        auto* db = new server::CatalogueDb(path, server::SqliteConnection::Mode::ReadWriteCreate);
        db->createSchema();
        const GeneratedCatalogue c = CatalogueGenerator(30, 1).generate();
        db->replaceCatalogue({&c.topics, &c.groups, &c.functions},
                             {"topics", "groups", "functions"});
        auto* made = new server::PacketCache(*db);
        made->refresh();
        return made;
    }();
    return *cache;
}

struct DriveResult {
    bool finished = false;  // the connection ended (as it must once the peer has closed)
    std::string sent;       // what the server sent
};

// The client writes `input`, then closes its side; the loop runs until the connection ends or
// nothing moves any more, with the clock running a millisecond a turn.
inline DriveResult DriveServerConnection(std::string_view input) {
    DriveResult result;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return result;
    const int peer = pair[1];
    auto now = server::ServerConnection::Clock::now();
    {
        server::ServerConnection connection(pair[0], 1, "fuzz", FuzzCatalogue(),
                                            server::ServerTimeouts{}, server::kDefaultPacketLimit,
                                            now);
        std::size_t written = 0;
        bool peerClosed = false;
        char buffer[65536];
        for (int turn = 0; turn < 100000 && !connection.finished(); ++turn) {
            bool moved = false;
            if (written < input.size()) {
                const ssize_t n =
                    ::send(peer, input.data() + written, input.size() - written, MSG_NOSIGNAL);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                    moved = true;
                }
            } else if (!peerClosed) {
                ::shutdown(peer, SHUT_WR);
                peerClosed = true;
                moved = true;
            }
            for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, 0)) > 0;) {
                result.sent.append(buffer, static_cast<std::size_t>(n));
                moved = true;
            }
            now += std::chrono::milliseconds(1);
            if (connection.wantsWrite())
                connection.onWritable(now);
            if (connection.wantsRead())
                connection.onReadable(now);
            connection.onTimer(now);
            if (!moved && peerClosed && !connection.wantsWrite())
                break;
        }
        // A peer that has closed and takes every byte cannot keep a connection: at the latest
        // its time-outs end it.
        connection.onTimer(now + std::chrono::hours(1));
        result.finished = connection.finished();
    }
    ::close(peer);
    return result;
}

}  // namespace kodrun::fuzz
