// libFuzzer harness: the settings file (Dezezivav.ini) from outside bytes. Any bytes read;
// a value stored is read back as stored, and storing it again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/IniFile.h"

using namespace kodrun;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniFile ini(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"NetComp", "LastQuit", "Left", "netcomp"})
        ini.value("CLIENT", key);
    ini.value("", "");
    ini.setValue("CLIENT", "NetComp", "host:2110");
    ini.setValue("New Section", "Key", "");
    const IniFile again(ini.bytes());
    Check(again.value("client", "netcomp") == std::optional<std::string>("host:2110"));
    Check(again.value("New Section", "Key") == std::optional<std::string>(""));
    IniFile same(ini.bytes());
    Check(!same.setValue("CLIENT", "NetComp", "host:2110"));
    return 0;
}
