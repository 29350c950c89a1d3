// cds search [--scope name|info|text|author|all] TEXT FILE: the window's function search over
// a functions file; one JSON line per function found, best first.
#include <iostream>

#include "catalogue/FunctionSearch.h"
#include "catalogue/JsonlPacket.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"
#include "util/Cp1251.h"

using namespace kodrun;

namespace {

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
        if (!Cp1251FromUtf8(args.positional[0], query.text, &failure)) {
            throw UsageError(failure.kind == Cp1251Failure::Kind::InvalidUtf8
                                 ? std::string("TEXT is not valid UTF-8")
                                 : "TEXT holds " + CodePointName(failure.codePoint) +
                                       ", which has no CP1251 form");
        }
        const std::string& path = args.positional[1];
        const Packet packet = ReadMappedPacketToPrint("search", path);
        if (packet.fieldIndex("FUNCNAME") < 0 || packet.fieldIndex("CODE") < 0)
            throw FileContextError(path, "not a functions file (no CODE or FUNCNAME field)");
        const std::vector<SearchHit> hits = FunctionSearch::runOnPacket(packet, query);

        const int fieldOf[kSearchFieldCount] = {
            packet.fieldIndex("FUNCNAME"), packet.fieldIndex("FUNCINFO"),
            packet.fieldIndex("FUNCTEXT"), packet.fieldIndex("FUNCAUTHOR")};
        const auto codeField = static_cast<std::size_t>(packet.fieldIndex("CODE"));
        std::string out;
        for (const SearchHit& hit : hits) {
            const int column = fieldOf[static_cast<std::size_t>(hit.field)];
            const std::string_view text =
                column < 0 ? std::string_view()
                           : packet.textValue(hit.function, static_cast<std::size_t>(column));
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
            if (out.size() >= (1u << 16)) {
                std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
                out.clear();
            }
        }
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        std::cout.flush();
        if (!std::cout)
            throw Error("cannot write the output");
        return 0;
    });
}
