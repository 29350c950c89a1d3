// libFuzzer harness: a filter expression ("FIELD=integer"), as a set's Filter property takes
// it, parsed and applied to an open set: the set shows the records the condition selects, or
// raises an Error and stays usable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueSets.h"
#include "engine/ClientDataSet.h"
#include "engine/EngineFilter.h"

using namespace kodrun;

namespace {

ClientDataSet& Groups() {
    static ClientDataSet* set = [] {
        auto* s = new ClientDataSet(GroupsSetSpec());
        PacketBuilder b(PacketFieldsFor(CatalogueSet::Groups, false));
        for (int r = 0; r < 50; ++r) {
            b.beginRecord();
            b.setFloat(0, r % 7);
            b.setFloat(1, r);
            b.setFloat(2, r % 5 - 2);
            if (r % 3)
                b.setText(3, "group " + std::to_string(r));
            b.endRecord();
        }
        s->LoadFromPacket(b.finish());
        return s;
    }();
    return *set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ParseFilterExpression(text);
    } catch (const Error&) {
    }
    ClientDataSet& set = Groups();
    try {
        set.setFilter(text);
        set.setFiltered(true);
    } catch (const Error&) {
    }
    for (std::size_t r = 0; r < set.recordCount(); ++r)
        set.floatValue(r, 1);
    set.setFiltered(false);
    if (set.recordCount() != 50)
        std::abort();
    return 0;
}
