// cds info FILE: prints the field definitions, options and record count of a record-set file.
// The file is read through a mapping (ReadPacketFileMapped); one cut short by another program
// meanwhile is reported as changed.
#include <cstdio>
#include <iostream>

#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"
#include "util/Cp1251.h"

using namespace kodrun;

int CdsInfoMain(int argc, char** argv) {
    return RunCdsCommand("info", "FILE", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {}, 1);
        const std::string& path = args.positional[0];
        const Packet packet = ReadMappedPacketToPrint("info", path);

        std::cout << "fields: " << packet.fields().size() << "\n";
        std::size_t width = 4;
        for (const FieldDef& f : packet.fields())
            width = std::max(width, f.name.size());
        std::size_t n = 0;
        for (const FieldDef& f : packet.fields()) {
            char number[16];
            std::snprintf(number, sizeof number, "%4zu  ", ++n);
            std::string kind = FieldKindName(f.kind);
            if (f.kind == FieldKind::String)
                kind += "(" + std::to_string(f.size) + ")";
            std::cout << number << Utf8FromCp1251(f.name)
                      << std::string(width - f.name.size() + 2, ' ') << kind << "\n";
        }
        std::cout << "options: "
                  << ((packet.options() & kPacketOptionNoReset) ? "no reset request" : "none")
                  << "\n";
        std::cout << "records: " << packet.recordCount() << "\n";
        std::cout.flush();
        if (!std::cout)
            throw Error("cannot write the output");
        return 0;
    });
}
