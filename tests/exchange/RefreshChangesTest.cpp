// What a refresh changed, against the real server: the same catalogue changes nothing; one
// that gained, changed and lost functions shows the three lists, and a new one can be jumped
// to.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <set>

#include "catalogue/Catalogue.h"
#include "engine/ClientDataSet.h"
#include "engine/Packet.h"
#include "tests/support/ExchangeWindowTest.h"
#include "ui/ChangesWindow.h"

namespace kodrun::test {
namespace {

// Copies a record of `from` into the builder, with FUNCTEXT and CODE replaced where given.
void CopyRecord(const Packet& from, std::size_t record, PacketBuilder& to, const double* code,
                const std::string* text) {
    // Field indexes of the source are used unchanged for the target, so the builder must have been
    // made with the same field list in the same order.
    to.beginRecord();
    for (std::size_t f = 0; f < from.fields().size(); ++f) {
        const FieldDef& def = from.fields()[f];
        // The replacements are tested before the null check, so a field that is null in the source
        // still receives its new value.
        if (code && def.name == "CODE") {
            to.setFloat(f, *code);
        } else if (text && def.name == "FUNCTEXT") {
            to.setText(f, *text);
        } else if (def.name == "IDTHIS" && code) {
            // A record given a new CODE also gets a new IDTHIS derived from it, so the copy does
            // not share its identifier with the source record: code 901 gives "NEW901".
            to.setText(f, "NEW" + std::to_string(static_cast<long long>(*code)));
        } else if (from.isNull(record, f)) {
            to.setNull(f);
        } else if (def.kind == FieldKind::Float) {
            to.setFloat(f, from.floatValue(record, f));
        } else if (def.kind == FieldKind::Date) {
            to.setDate(f, from.dateValue(record, f));
        } else {
            to.setText(f, from.textValue(record, f));
        }
    }
    to.endRecord();
}

// Reduces a list to its integer codes, so that comparisons depend neither on the order of the list
// nor on floating-point formatting.
std::set<long long> SummaryCodes(const std::vector<FunctionSummary>& list) {
    std::set<long long> codes;
    for (const FunctionSummary& f : list)
        codes.insert(static_cast<long long>(f.code));
    return codes;
}

class RefreshChangesTest : public ExchangeWindowTest {
  protected:
    // Catalogue A with two functions removed, two with another text and two new ones.
    QString makeChangedCatalogue() {
        // Held in a member because the database served later lies in this directory, which
        // QTemporaryDir deletes when it is destroyed.
        changedDir_ = std::make_unique<QTemporaryDir>();
        const QString dir = changedDir_->path();
        // Topics and groups are copied as they are, so only functions can differ. The check is an
        // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
        for (const char* name : {"Top.cds", "Obj.cds"})
            EXPECT_TRUE(QFile::copy(catalogueA() + "/" + name, dir + "/" + name));
        const Packet a = ReadPacketFile((catalogueA() + "/Func.cds").toStdString());
        const int codeField = a.fieldIndex("CODE");
        double maxCode = 0;
        for (std::size_t r = 0; r < a.recordCount(); ++r)
            maxCode = std::max(maxCode, a.floatValue(r, static_cast<std::size_t>(codeField)));
        auto code = [&](std::size_t r) {
            return static_cast<long long>(a.floatValue(r, static_cast<std::size_t>(codeField)));
        };
        PacketBuilder b(a.fields());
        for (std::size_t r = 0; r < a.recordCount(); ++r) {
            // These are record positions, not codes. Positions up to 60 are used here and below,
            // so the catalogue needs at least 61 functions.
            if (r == 10 || r == 20) {
                removed_.insert(code(r));
                continue;
            }
            if (r == 30 || r == 40) {
                changed_.insert(code(r));
                // The code stays the same while the text grows by one line, which makes this a
                // changed function and not a removed and an added one.
                const std::string text =
                    std::string(
                        a.textValue(r, static_cast<std::size_t>(a.fieldIndex("FUNCTEXT")))) +
                    "\r\n// edited";
                CopyRecord(a, r, b, nullptr, &text);
                continue;
            }
            CopyRecord(a, r, b, nullptr, nullptr);
        }
        // The originals at 50 and 60 were already copied above; these are second copies under
        // unused codes. With a highest code of 900 they become 901 and 902. Two removed and two
        // added leave the record count equal to that of the source.
        for (std::size_t r : {50u, 60u}) {
            const double fresh = ++maxCode;
            added_.insert(static_cast<long long>(fresh));
            CopyRecord(a, r, b, &fresh, nullptr);
        }
        WritePacketFile((dir + "/Func.cds").toStdString(), b.finish(), PacketForm::Binary);
        const QString db = dir + "/changed.db";
        MakeDatabase(db, dir);
        return db;
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void connectTo(ServerProcess& server) {
        form_->EditNetComp->setText(server.host());
        click(form_->SpeedButton1);
        ASSERT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();
    }

    std::unique_ptr<QTemporaryDir> changedDir_;
    // Filled by makeChangedCatalogue() as it builds the records, and the expected result of the
    // comparison later.
    std::set<long long> added_, changed_, removed_;
};

TEST_F(RefreshChangesTest, ShowsTheNewChangedAndRemovedFunctions) {
    const QString changedDb = makeChangedCatalogue();
    putWorkingCopies(catalogueA());
    createWindow();
    firstTick();
    ASSERT_TRUE(user_.errors.empty());
    ChangesWindow& window = *form_->changesWindow;

    // The catalogue the working copies hold: nothing changed, and no window comes up.
    {
        // The block ends this server's lifetime before the second one is created.
        ServerProcess server(databaseA());
        ASSERT_TRUE(server.start());
        connectTo(server);
    }
    EXPECT_TRUE(form_->catalogue->refreshHadFunctions());
    EXPECT_TRUE(form_->catalogue->refreshChanges().empty());
    EXPECT_FALSE(window.isVisible());

    ServerProcess server(changedDb);
    ASSERT_TRUE(server.start());
    connectTo(server);
    const CatalogueChanges& changes = form_->catalogue->refreshChanges();
    // Codes are compared as well as counts, since each of the three lists has two entries and
    // counts alone would not reveal a mix-up.
    EXPECT_EQ(SummaryCodes(changes.added), added_);
    EXPECT_EQ(SummaryCodes(changes.changed), changed_);
    EXPECT_EQ(SummaryCodes(changes.removed), removed_);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.summary()->text(),
              QStringLiteral(u"Новых функций: 2, изменённых: 2, удалённых: 2"));
    for (int which = 0; which < 3; ++which)
        EXPECT_EQ(window.list(which)->model()->rowCount(), 2) << which;
    // A removed function still has a caption, although the newly fetched catalogue no longer
    // contains it.
    EXPECT_FALSE(window.list(2)->model()->index(0, 0).data().toString().isEmpty());

    // A new function is jumped to; a removed one is not there any more.
    ASSERT_TRUE(window.jumpTo(0, 1));
    // The jump has to position all three sets: the function, its group and its topic.
    EXPECT_EQ(form_->ClientDataSetFunc->fieldByName("CODE").AsFloat(), changes.added[1].code);
    EXPECT_EQ(form_->ClientDataSetObj->fieldByName("CODE").AsFloat(), changes.added[1].codeObj);
    EXPECT_EQ(form_->ClientDataSetTop->fieldByName("CODE").AsFloat(), changes.added[1].codeTop);
    EXPECT_FALSE(window.jumpTo(2, 0));
}

}  // namespace
}  // namespace kodrun::test
