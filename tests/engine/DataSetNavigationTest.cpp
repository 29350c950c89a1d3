// The visible records of a set: sort, filter, current record, and the notifications that tell
// the window about them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ClientDataSet.h"
#include "tests/support/EngineFixtures.h"
#include "tests/support/InProcessAppServer.h"

namespace kodrun {
namespace {

// Records what a set tells its handlers and observers, in order.
class EventLog : public DataSetObserver {
  public:
    // The set's two handler slots are taken over by assignment, so a handler assigned later
    // replaces the log's own. Handler calls and observer calls go into one vector, which lets a
    // test check their order against each other. The record number is read while the handler runs,
    // so "scroll@1" means the set had already moved.
    explicit EventLog(ClientDataSet& set) : set_(set) {
        set.AfterOpen = [this] { events.push_back("open"); };
        set.AfterScroll = [this] { events.push_back("scroll@" + std::to_string(set_.recNo())); };
        set.addObserver(this);
    }
    ~EventLog() override { set_.removeObserver(this); }
    void dataSetChanged(ClientDataSet&) override { events.push_back("changed"); }
    void currentChanged(ClientDataSet&) override { events.push_back("current"); }
    // Hands over the events and leaves the list empty, so each check sees just what happened since
    // the previous one.
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;

  private:
    ClientDataSet& set_;
};

using Events = std::vector<std::string>;

class DataSetNavigation : public ::testing::Test {
  protected:
    DataSetNavigation() {
        server.addProvider("DataSetProviderObj", test::GroupsPacket({{3, 13, 1, "c"},
                                                                     {1, 11, 1, "a"},
                                                                     {2, 12, 2, "b"},
                                                                     {4, 14, 2, "d"},
                                                                     {5, 15, 2.5, "e"}}));
        groups.setRemoteServer(&server);
    }
    // Reads the names by row number, so the current record stays where it is and no event is sent.
    // Tests can therefore call this between an action and the check of its events.
    std::string visible() {
        std::string out;
        const int name = groups.fieldIndex("NAMEMAX");
        for (std::size_t r = 0; r < groups.recordCount(); ++r)
            out += std::string(groups.textValue(r, name));
        return out;
    }
    // Declared before the set, which is given its address: members are destroyed in reverse order,
    // so the server is still there while the set is torn down.
    InProcessAppServer server;
    ClientDataSet groups{GroupsSetSpec()};
};

TEST_F(DataSetNavigation, OpenSendsAfterOpenThenAfterScrollWhenThereAreRecords) {
    EventLog log(groups);
    groups.open();
    // Observers hear of the new records first, then the open handler runs, and the scroll handler
    // comes last, with the set already on record 0.
    EXPECT_EQ(log.take(), (Events{"changed", "open", "scroll@0"}));
    EXPECT_EQ(visible(), "abcde");
    groups.close();
    EXPECT_EQ(log.take(), Events{"changed"});  // no after-scroll on close

    // No group has 9 in CODETOP. The stored filter takes effect at the next open, which then
    // reports "open" without a scroll. Filtering an open set down to nothing is different: that
    // does send a scroll, with -1.
    groups.setFilter("CODETOP=9");
    groups.setFiltered(true);
    EXPECT_TRUE(log.take().empty());  // a closed set only stores
    groups.open();
    EXPECT_EQ(log.take(), (Events{"changed", "open"}));
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_EQ(groups.recNo(), -1);
}

TEST_F(DataSetNavigation, EveryFilterSwitchAssignmentReappliesAndScrolls) {
    groups.open();
    // Moves to record 4 before the log is attached, so the "scroll@0" of the first re-filter shows
    // a return to the start and not a set that kept its place.
    groups.last();
    EventLog log(groups);
    struct Step {
        std::function<void()> action;
        std::string visible;
        Events events;
    };
    // The steps build on each other, so their order matters. Step 1 shows b and d from record 0,
    // step 2 moves to d at record 1, and step 3 assigns true once more and is back at record 0. A
    // re-filter reports "changed", a plain move "current".
    const Step steps[] = {
        {[&] { groups.setFilter("CODETOP=2"); }, "abcde", {}},  // switch off: stored only
        {[&] { groups.setFiltered(true); }, "bd", {"changed", "scroll@0"}},
        {[&] { groups.next(); }, "bd", {"current", "scroll@1"}},
        {[&] { groups.setFiltered(true); }, "bd", {"changed", "scroll@0"}},  // same value
        {[&] { groups.setFilter("CODETOP=1"); }, "ac", {"changed", "scroll@0"}},
        {[&] { groups.setFilter("CODETOP=7"); }, "", {"changed", "scroll@-1"}},  // none visible
        {[&] { groups.setFiltered(true); }, "", {"changed", "scroll@-1"}},
        {[&] { groups.setFiltered(false); }, "abcde", {"changed", "scroll@0"}},
        {[&] { groups.setFiltered(false); }, "abcde", {"changed", "scroll@0"}},
        {[&] { groups.setFilter("codetop = 2"); }, "abcde", {}},
        {[&] { groups.setFiltered(true); }, "bd", {"changed", "scroll@0"}},
        {[&] { groups.setFilter(""); }, "abcde", {"changed", "scroll@0"}},
    };
    int i = 0;
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(visible(), s.visible) << "step " << i;
        EXPECT_EQ(log.take(), s.events) << "step " << i;
        ++i;
    }
}

TEST_F(DataSetNavigation, MovesScrollOnlyWhenTheCurrentRecordChanges) {
    groups.open();
    EventLog log(groups);
    struct Step {
        std::function<void()> action;
        int recNo;
        bool scrolls;
    };
    // A move that ends on the same record is silent. With five records, numbered 0 to 4, moveTo(5)
    // is out of range and leaves the set on 3, and next() on record 4 stays there.
    const Step steps[] = {
        {[&] { groups.first(); }, 0, false},  {[&] { groups.prior(); }, 0, false},
        {[&] { groups.next(); }, 1, true},    {[&] { groups.moveTo(1); }, 1, false},
        {[&] { groups.moveTo(3); }, 3, true}, {[&] { groups.moveTo(5); }, 3, false},
        {[&] { groups.last(); }, 4, true},    {[&] { groups.next(); }, 4, false},
        {[&] { groups.last(); }, 4, false},   {[&] { groups.prior(); }, 3, true},
        {[&] { groups.first(); }, 0, true},
    };
    int i = 0;
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(groups.recNo(), s.recNo) << "step " << i;
        // The observer call comes before the handler, and a plain move sends no "changed".
        const Events expected =
            s.scrolls ? Events{"current", "scroll@" + std::to_string(s.recNo)} : Events{};
        EXPECT_EQ(log.take(), expected) << "step " << i;
        ++i;
    }
    // An empty set has nowhere to go.
    groups.setFilter("CODETOP=99");
    // Switching the filter on sends events of its own. They are thrown away below, so whatever the
    // log holds at the end could come only from the moves.
    groups.setFiltered(true);
    log.take();
    groups.first();
    groups.next();
    groups.last();
    groups.moveTo(0);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(DataSetNavigation, FilterComparesTheNumberExactly) {
    groups.open();
    // With the switch on before the loop, each setFilter() takes effect at once.
    groups.setFiltered(true);
    // The 2.5 of record e must match neither 2 nor 3: truncating would add e to "bd", and rounding
    // up would make CODETOP=3 find it. The other cases show that a sign, a leading zero and
    // another letter case in the field name are accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"CODETOP=2", "bd"}, {"CODETOP=3", ""}, {"CODETOP=1", "ac"},  {"CODE=15", "e"},
        {"CODETOP=-0", ""},  {"NUMPP=+4", "d"}, {"CodeTop=02", "bd"},
    };
    for (const auto& [expression, expected] : cases) {
        groups.setFilter(expression);
        EXPECT_EQ(visible(), expected) << expression;
    }
}

TEST_F(DataSetNavigation, FilterErrors) {
    groups.open();
    groups.setFiltered(true);
    // The NAMEMAX case has to stay last. A rejected expression is still stored, and the reopening
    // after the loop expects to fail on exactly this one.
    const std::pair<const char*, const char*> cases[] = {
        {"CODETOP>2", "ClientDataSetObj: Invalid filter expression 'CODETOP>2'"},
        {"CODETOP=2.5", "ClientDataSetObj: Invalid filter expression 'CODETOP=2.5'"},
        {"=2", "ClientDataSetObj: Invalid filter expression '=2'"},
        {"XYZ=1", "ClientDataSetObj: Field 'XYZ' not found"},
        {"NAMEMAX=1",
         "ClientDataSetObj: Type mismatch for field 'NAMEMAX', expecting: Float actual: String"},
    };
    for (const auto& [expression, message] : cases) {
        try {
            groups.setFilter(expression);
            ADD_FAILURE() << expression;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // Opening with a bad filter fails and leaves the set closed.
    groups.close();
    try {
        groups.open();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(
            e.what(),
            "ClientDataSetObj: Type mismatch for field 'NAMEMAX', expecting: Float actual: String");
    }
    EXPECT_FALSE(groups.active());
}

TEST_F(DataSetNavigation, SortIsStableInByteOrderWithEmptyKeysFirst) {
    ClientDataSet func(FunctionsSetSpec());
    server.addProvider("DataSetProviderFunc",
                       test::FunctionsPacket({{1, 0, 0, "\xC0", ""},  // CP1251 letter: after ASCII
                                              {2, 0, 0, "b", ""},
                                              {3, 0, 0, "a", ""},
                                              {4, 0, 0, "b", ""},
                                              {5, 0, 0, "", ""},
                                              {6, 0, 0, "abcdefgh2", ""},
                                              {7, 0, 0, "abcdefgh1", ""},
                                              {8, 0, 0, "B", ""},
                                              {9, 0, 0, "b", ""}}));
    func.setRemoteServer(&server);
    func.open();
    std::string codes;
    for (std::size_t r = 0; r < func.recordCount(); ++r)
        codes += std::to_string(static_cast<int>(func.floatValue(r, 1)));
    // The empty key comes first (5), then "B" (8), "a" (3), the two long keys (7, 6), the three
    // "b" in packet order (2, 4, 9) and the byte C0 (1). The long keys differ in their ninth byte,
    // so comparing just the first eight would leave 6 before 7. Comparing bytes as signed would
    // put C0 ahead of the letters.
    EXPECT_EQ(codes, "583762491");
}

TEST_F(DataSetNavigation, SortKeepsThePacketOrderOfEqualKeysInALargeSet) {
    // Enough records that a sort which is not stable would show it.
    std::vector<test::FunctionRow> rows;
    // A fixed seed gives the same keys on each run. The multiplication below wraps modulo 2^32,
    // which is well defined for unsigned numbers.
    std::uint32_t state = 7;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1103515245u + 12345u;
        // One to three copies of one letter from a to d, so at most 12 different keys for 2000
        // records and long runs of equal ones. The first state is 3429651764, which gives length 1
        // and the letter c.
        const std::string key(1 + (state >> 16) % 3, static_cast<char>('a' + (state >> 20) % 4));
        rows.push_back({double(i), 0, 0, key, ""});
    }
    ClientDataSet func(FunctionsSetSpec());
    server.addProvider("DataSetProviderFunc", test::FunctionsPacket(rows));
    func.setRemoteServer(&server);
    func.open();
    ASSERT_EQ(func.recordCount(), rows.size());
    const int key = func.fieldIndex("FUNCNAME0");
    for (std::size_t r = 1; r < func.recordCount(); ++r) {
        const std::string_view a = func.textValue(r - 1, key), b = func.textValue(r, key);
        ASSERT_LE(a, b) << r;
        // The code of a row is its place in the packet, so within a run of equal keys the codes
        // must strictly rise.
        if (a == b) {
            ASSERT_LT(func.floatValue(r - 1, 1), func.floatValue(r, 1)) << r;
        }
    }
}

TEST_F(DataSetNavigation, FloatKeysSortNumerically) {
    server.addProvider("DataSetProviderObj",
                       test::GroupsPacket({{10, 1, 0, "ten"},
                                           {-1, 2, 0, "minus"},
                                           {2, 3, 0, "two"},
                                           {std::numeric_limits<double>::quiet_NaN(), 4, 0, "nan"},
                                           {0, 5, 0, "zero"},
                                           {-0.0, 6, 0, "minus zero"}}));
    groups.open();
    // As text, 10 would sort before 2. Zero and minus zero count as equal and keep their packet
    // order, and the value that is not a number goes last.
    EXPECT_EQ(visible(), "minuszerominus zerotwotennan");
}

TEST_F(DataSetNavigation, TheTopicChangeCascade) {
    // The window's linking, on the engine alone: a topic change re-filters the groups twice
    // (switch off, switch on), and each groups after-scroll re-filters the functions.
    InProcessAppServer s;
    s.addProvider("DataSetProviderTop", test::TopicsPacket({{1, 1, "t1"}, {2, 2, "t2"}}));
    s.addProvider("DataSetProviderObj",
                  test::GroupsPacket({{1, 11, 1, "g11"}, {2, 12, 1, "g12"}, {1, 21, 2, "g21"}}));
    s.addProvider("DataSetProviderFunc", test::FunctionsPacket({{1, 11, 1, "F1", ""},
                                                                {2, 12, 1, "F2", ""},
                                                                {3, 21, 2, "F3", ""},
                                                                {4, 21, 2, "F4", ""}}));
    ClientDataSet top(TopicsSetSpec()), obj(GroupsSetSpec()), func(FunctionsSetSpec());
    for (ClientDataSet* set : {&top, &obj, &func})
        set->setRemoteServer(&s);
    int groupScrolls = 0, functionFilters = 0;
    // The switch goes off first, so that setFilter() just stores the expression and the functions
    // are filtered once, by the last call. The check for an open set matters because the scroll of
    // an earlier open arrives here while the functions are still closed.
    auto filterFunctions = [&] {
        ++functionFilters;
        func.setFiltered(false);
        if (func.active()) {
            func.setFilter("CODEOBJ=" + std::to_string(obj.fieldByName("CODE").AsInteger()));
            func.setFiltered(true);
        }
    };
    auto filterGroups = [&] {
        obj.setFiltered(false);
        if (obj.active()) {
            obj.setFilter("CODETOP=" + std::to_string(top.fieldByName("CODE").AsInteger()));
            obj.setFiltered(true);
        }
        filterFunctions();
    };
    top.AfterScroll = filterGroups;
    obj.AfterScroll = [&] {
        ++groupScrolls;
        filterFunctions();
    };
    top.open();
    obj.open();
    func.open();
    // The scrolls sent during the opens found the dependent sets closed and left their switches
    // off, so the groups and functions opened unfiltered. This call brings all three in line:
    // topic 1 has g11 and g12, and g11 has F1.
    filterGroups();
    EXPECT_EQ(obj.recordCount(), 2u);
    EXPECT_EQ(func.recordCount(), 1u);
    EXPECT_EQ(func.fieldByName("FUNCNAME0").AsString(), "F1");

    groupScrolls = functionFilters = 0;
    top.next();
    // Switching the groups filter off scrolls once and switching it on scrolls again; the
    // setFilter() between them is silent. Each scroll filters the functions, and the direct call
    // at the end of filterGroups makes the third time.
    EXPECT_EQ(groupScrolls, 2);
    EXPECT_EQ(functionFilters, 3);
    EXPECT_EQ(obj.recordCount(), 1u);
    EXPECT_EQ(obj.fieldByName("NAMEMAX").AsString(), "g21");
    EXPECT_EQ(func.recordCount(), 2u);
    EXPECT_EQ(func.fieldByName("FUNCNAME0").AsString(), "F3");
}

TEST_F(DataSetNavigation, ReadsOfClosedAndEmptySetsAndOfEmptyValues) {
    // The fields are looked up while the set is closed, and the same references are read again
    // after each open below. They must stay valid through opening, closing and a change of packet.
    Field& code = groups.fieldByName("CODE");
    Field& name = groups.fieldByName("namemax");
    EXPECT_EQ(code.AsInteger(), 0);
    EXPECT_EQ(name.AsString(), "");
    EXPECT_TRUE(code.IsNull());
    EXPECT_EQ(groups.textValue(0, 3), "");
    EXPECT_EQ(groups.recNo(), -1);

    groups.setFilter("CODETOP=42");
    groups.setFiltered(true);
    groups.open();
    EXPECT_EQ(code.AsInteger(), 0);
    EXPECT_EQ(code.AsFloat(), 0);
    EXPECT_EQ(name.AsString(), "");

    PacketBuilder b(PacketFieldsFor(CatalogueSet::Groups, false));
    // A record in which no value is set: its fields are null and read as zero or empty text, just
    // as in a closed or empty set.
    b.beginRecord();
    b.endRecord();
    server.addProvider("DataSetProviderObj", b.finish());
    groups.close();
    // The CODETOP=42 filter is still stored and would be applied to the new record at the open.
    groups.setFiltered(false);
    groups.open();
    ASSERT_EQ(groups.recordCount(), 1u);
    EXPECT_TRUE(code.IsNull());
    EXPECT_EQ(code.AsInteger(), 0);
    EXPECT_EQ(name.AsString(), "");
    try {
        groups.fieldByName("NOPE");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "ClientDataSetObj: Field 'NOPE' not found");
    }
}

TEST_F(DataSetNavigation, AsIntegerRoundsHalfToEven) {
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The literal
    // 9007199254740993.0 is already ...992 as a double, since 2^53 + 1 has no exact form. The last
    // value is the lowest 64-bit integer and must still be accepted.
    const std::pair<double, std::int64_t> cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {2.4999999, 2},
        {2.5000001, 3},
        {-0.0, 0},
        {7, 7},
        {4503599627370495.5, 4503599627370496},
        {9007199254740993.0, 9007199254740992},
        {-9223372036854775808.0, INT64_MIN},
    };
    std::vector<test::GroupRow> rows;
    // The index is the sort key, so the records come in the order of the table and next() keeps
    // step with the loop that reads them.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows.push_back({double(i), cases[i].first, 0, ""});
    // None of these fits a 64-bit integer; 9223372036854775808 is one above the largest. They are
    // numbered on from the good values and so follow them.
    for (double bad :
         {std::nan(""), 9223372036854775808.0, -1e19, std::numeric_limits<double>::infinity()})
        rows.push_back({double(rows.size()), bad, 0, ""});
    server.addProvider("DataSetProviderObj", test::GroupsPacket(rows));
    groups.open();
    Field& code = groups.fieldByName("CODE");
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(code.AsInteger(), expected) << value;
        groups.next();
    }
    // The count must match the list of bad values above.
    for (int i = 0; i < 4; ++i) {
        EXPECT_THROW(code.AsInteger(), Error) << code.AsString();
        groups.next();
    }
}

TEST_F(DataSetNavigation, AsStringGivesTextAsStoredAndNumbersInGeneralFormat) {
    ClientDataSet func(FunctionsSetSpec());
    server.addProvider("DataSetProviderFunc",
                       test::FunctionsPacket(
                           {{0.1 + 0.2, 1e15, 123456789012345678.0, "A", "  line 1\r\nline 2 "}}));
    func.setRemoteServer(&server);
    func.open();
    // Numbers are given with 15 significant digits: the sum is really 0.30000000000000004 and
    // shortens to 0.3. From 1e15 on the exponent form is used.
    EXPECT_EQ(func.fieldByName("CODE").AsString(), "0.3");
    EXPECT_EQ(func.fieldByName("CODEOBJ").AsString(), "1e+15");
    EXPECT_EQ(func.fieldByName("CODETOP").AsString(), "1.23456789012346e+17");
    EXPECT_EQ(func.fieldByName("FUNCTEXT").AsString(), "  line 1\r\nline 2 ");
    EXPECT_EQ(func.fieldByName("FUNCDATE").AsString(), "2022-01-08");
    // As an integer, a date is the count of days since 1 January 1970.
    EXPECT_EQ(func.fieldByName("FUNCDATE").AsInteger(), 19000);
    EXPECT_EQ(func.fieldByName("FUNCVERS").AsString(), "8.3.1");
    EXPECT_THROW(func.fieldByName("FUNCVERS").AsFloat(), Error);
}

TEST_F(DataSetNavigation, ObserversRemovedDuringANotificationAreNotCalled) {
    // Each of the two removes the other when called, so whichever comes first silences the second,
    // and the sum of calls is 1 in either order.
    struct Remover : DataSetObserver {
        ClientDataSet* set = nullptr;
        DataSetObserver* other = nullptr;
        int calls = 0;
        void dataSetChanged(ClientDataSet&) override {
            ++calls;
            set->removeObserver(other);
        }
    };
    Remover a, b;
    a.set = b.set = &groups;
    a.other = &b;
    b.other = &a;
    groups.addObserver(&a);
    groups.addObserver(&b);
    // If this registered a second time, the first observer would be called twice and the sum would
    // be 2.
    groups.addObserver(&a);  // once only
    groups.open();
    EXPECT_EQ(a.calls + b.calls, 1);
}

}  // namespace
}  // namespace kodrun
