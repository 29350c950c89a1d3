/*
 * Fills a ClientDataSet for tests by writing the given records to a packet file and opening the
 * set on that file. The field list stands in the set's specification, in the packet's definitions
 * and in the TestField constants, and all three must keep the same order because fields are
 * addressed by position.
 */
#include "tests/support/TestDataSet.h"

#include <stdexcept>

#include "engine/Packet.h"

namespace kodrun::test {

namespace {

DataSetSpec TestSpec() {
    return DataSetSpec{"ClientDataSetTest",
                       {FieldSpec{"NUM", FieldKind::Float, 0, "N\xEF/\xEF", 4, true},
                        FieldSpec{"CODE", FieldKind::Float, 0, "", 0, false},
                        FieldSpec{"NAME", FieldKind::String, 32, "\xC8\xEC\xFF", 16, true},
                        FieldSpec{"DAY", FieldKind::Date, 0, "\xC4\xE0\xF2\xE0", 0, true},
                        FieldSpec{"NOTE", FieldKind::Memo, 0, "", 0, false}},
                       "NUM",
                       "DataSetProviderTest"};
}

}  // namespace

TestDataSet::TestDataSet(const std::vector<TestRecord>& records) {
    PacketBuilder builder(
        {FieldDef{"NUM", FieldKind::Float, 0}, FieldDef{"CODE", FieldKind::Float, 0},
         FieldDef{"NAME", FieldKind::String, 32}, FieldDef{"DAY", FieldKind::Date, 0},
         FieldDef{"NOTE", FieldKind::Memo, 0}});
    for (const TestRecord& r : records) {
        builder.beginRecord();
        builder.setFloat(kNum, r.num);
        builder.setFloat(kCode, r.code);
        // An empty name or note, or a record without hasDay, leaves its field unset, which is how
        // a test asks for a null.
        if (!r.name.empty()) {
            builder.setText(kName, r.name);
        }
        if (r.hasDay) {
            builder.setDate(kDay, r.day);
        }
        if (!r.note.empty()) {
            builder.setText(kNote, r.note);
        }
        builder.endRecord();
    }
    const std::string path = dir_.file("test.cds");
    WritePacketFile(path, builder.finish(), PacketForm::Binary);
    set_ = std::make_unique<ClientDataSet>(TestSpec());
    // The handler keeps a pointer to this object, so the object must stay at its address while the
    // set can still scroll.
    set_->AfterScroll = [this] { ++afterScrollCalls; };
    // Bound to its file, so a close writes the records back and a later open reads them.
    set_->setFileName(path);
    set_->open();
    // Cleared after the open, so a test counts only the scrolls it causes itself.
    afterScrollCalls = 0;
}

std::vector<TestRecord> TestDataSet::Numbered(int count) {
    std::vector<TestRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        // Number 4 gets CODE 1 and day 12004; CODE runs 1, 2, 0, 1, so records share codes while
        // NUM stays unique.
        records.push_back(TestRecord{static_cast<double>(n), static_cast<double>(n % 3),
                                     "\xC7\xE0\xEF\xE8\xF1\xFC " + std::to_string(n), 12000 + n,
                                     true, ""});
    }
    return records;
}

}  // namespace kodrun::test
