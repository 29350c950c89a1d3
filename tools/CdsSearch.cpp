// cds search [--scope name|info|text|author|all] TEXT FILE: the window's function search over
// a functions file; one JSON line per function found, best first.
#include <algorithm>
#include <exception>
#include <iostream>
#include <system_error>
#include <thread>

#include "catalogue/FunctionSearch.h"
#include "catalogue/JsonlPacket.h"
#include "engine/Packet.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"
#include "util/Cp1251.h"

using namespace kodrun;

namespace {

// Hits below this many are formatted on one thread; above it, in slices of at least as many.
constexpr std::size_t kHitsPerSlice = 1024;
// Upper bound on the slices, counting the one that the calling thread formats itself.
constexpr std::size_t kMaxFormatThreads = 8;

// These strings are the "rank" values of the output lines, so changing one changes what readers of
// the output see. The switch has no default, which lets a compiler warn when a new rank is not
// handled here.
const char* RankName(SearchRank rank) {
    switch (rank) {
        case SearchRank::ExactName:
            return "name";
        case SearchRank::NamePrefix:
            return "name-prefix";
        case SearchRank::Abbreviation:
            return "abbreviation";
        case SearchRank::NameSubstring:
            return "name-substring";
        case SearchRank::Description:
            return "description";
        case SearchRank::Text:
            return "text";
        case SearchRank::Author:
            return "author";
    }
    return "";
}

// The hits of the query in a functions packet as JSON lines, best first.
std::string SearchToJsonLines(const Packet& packet, const std::string& path,
                              const SearchQuery& query) {
    if (packet.empty())
        throw FileContextError(path, "holds no packet (0-byte file)");
    // Only these two fields are required. The other searched fields may be absent, and their index
    // then stays negative in the table below.
    if (packet.fieldIndex("FUNCNAME") < 0 || packet.fieldIndex("CODE") < 0)
        throw FileContextError(path, "not a functions file (no CODE or FUNCNAME field)");
    const std::vector<SearchHit> hits = FunctionSearch::runOnPacket(packet, query);

    // Indexed by the numeric value of hit.field, so the order must follow that enumeration. Entry
    // 0 has to stay FUNCNAME, since the formatter also uses it to print the name.
    const int fieldOf[kSearchFieldCount] = {
        packet.fieldIndex("FUNCNAME"), packet.fieldIndex("FUNCINFO"), packet.fieldIndex("FUNCTEXT"),
        packet.fieldIndex("FUNCAUTHOR")};
    const auto codeField = static_cast<std::size_t>(packet.fieldIndex("CODE"));
    // Appends the lines for hits from up to, but not including, to. It only reads the shared
    // packet and hits and writes to the string it is given, so several slices can run at once with
    // a string each.
    auto format = [&](std::size_t from, std::size_t to, std::string& out) {
        for (std::size_t h = from; h < to; ++h) {
            const SearchHit& hit = hits[h];
            const int column = fieldOf[static_cast<std::size_t>(hit.field)];
            const std::string_view text =
                column < 0 ? std::string_view()
                           : packet.textValue(hit.function, static_cast<std::size_t>(column));
            // Only the line around the match is printed, not the whole field, which may be a long
            // routine text.
            const TextSpan line = LineAround(text, hit.offset);
            out += "{\"CODE\":";
            out += JsonlFloat(packet.floatValue(hit.function, codeField));
            out += ",\"FUNCNAME\":";
            out +=
                JsonlString(packet.textValue(hit.function, static_cast<std::size_t>(fieldOf[0])));
            out += ",\"field\":\"";
            out += SearchFieldName(hit.field);
            out += "\",\"offset\":";
            out += std::to_string(hit.offset);
            out += ",\"rank\":\"";
            out += RankName(hit.rank);
            out += "\",\"line\":";
            out += JsonlString(text.substr(line.offset, line.length));
            out += "}\n";
        }
    };
    // Many hits are formatted in slices on several threads and joined in order.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Rounds up: 2500 hits give (2500 + 1023) / 1024 = 3 slices if there are at least 3 cores. No
    // hits give 0 slices, which the single-threaded branch handles with an empty result.
    const std::size_t slices =
        std::min({cores, kMaxFormatThreads, (hits.size() + kHitsPerSlice - 1) / kHitsPerSlice});
    std::string out;
    if (slices <= 1) {
        format(0, hits.size(), out);
        return out;
    }
    std::vector<std::string> parts(slices);
    // An exception that leaves a thread's function ends the program, so each slice keeps its own
    // in its own slot.
    std::vector<std::exception_ptr> failures(slices);
    auto formatSlice = [&](std::size_t s) {
        try {
            // Neighbouring slices compute the same boundary, so no hit is lost or doubled: 2500
            // hits in 3 slices give 0 to 833, 833 to 1666 and 1666 to 2500.
            format(hits.size() * s / slices, hits.size() * (s + 1) / slices, parts[s]);
        } catch (...) {
            failures[s] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    // Slice 0 is left to the calling thread. After the loop, started is the first slice that has
    // no thread.
    std::size_t started = 1;
    for (; started < slices; ++started) {
        try {
            threads.emplace_back(formatSlice, started);
        } catch (const std::system_error&) {
            // Running out of threads is no error. If slice 2 of 4 cannot start, this thread
            // formats slices 0, 2 and 3 itself.
            break;
        }
    }
    formatSlice(0);
    for (std::size_t s = started; s < slices; ++s)
        formatSlice(s);
    // Nothing may read parts or failures before this, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& t : threads)
        t.join();
    std::size_t total = 0;
    for (std::size_t s = 0; s < slices; ++s) {
        // With several failures the one from the lowest slice is reported, whichever thread failed
        // first.
        if (failures[s])
            std::rethrow_exception(failures[s]);
        total += parts[s].size();
    }
    out.reserve(total);
    for (const std::string& part : parts)
        out += part;
    return out;
}

}  // namespace

int CdsSearchMain(int argc, char** argv) {
    static const char kUsage[] = "[--scope name|info|text|author|all] TEXT FILE";
    return RunCdsCommand("search", kUsage, [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {"--scope"}, 2);
        SearchScope scope = kScopeAll;
        if (args.has("--scope") && !ParseSearchScope(args.option("--scope"), scope))
            throw UsageError("unknown scope " + args.option("--scope"));
        SearchQuery query;
        query.scope = scope;
        Cp1251Failure failure;
        // The query is searched in CP1251. A text that cannot be converted is a mistake in the
        // argument, so it is reported as a usage error.
        if (!Cp1251FromUtf8(args.positional[0], query.text, &failure)) {
            throw UsageError(failure.kind == Cp1251Failure::Kind::InvalidUtf8
                                 ? std::string("TEXT is not valid UTF-8")
                                 : "TEXT holds " + CodePointName(failure.codePoint) +
                                       ", which has no CP1251 form");
        }
        const std::string& path = args.positional[1];
        // The checksum is verified while the search runs on a thread of its own; nothing is
        // printed until both are done, and a damaged file is told as such before anything
        // the search found about it.
        std::string out;
        // Filled inside the callback so that the search's own exception bypasses the PacketError
        // handler below, which is meant for failures of the reading itself.
        std::exception_ptr searchFailure;
        try {
            ReadMappedInputCheckedAlongside("search", path, [&](Packet& packet) {
                try {
                    out = SearchToJsonLines(packet, path, query);
                } catch (...) {
                    searchFailure = std::current_exception();
                }
            });
        } catch (const PacketError& e) {
            throw FileContextError(path, e.what());
        }
        if (searchFailure)
            std::rethrow_exception(searchFailure);
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        // Buffered output may fail only when it is flushed, so the stream is tested after this.
        std::cout.flush();
        if (!std::cout)
            throw Error("cannot write the output");
        return 0;
    });
}
