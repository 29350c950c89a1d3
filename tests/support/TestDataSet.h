#pragma once
// A small record set for the controls' tests, filled from a packet written to a temporary
// file, with a counter of its after-scroll notifications.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ClientDataSet.h"
#include "tests/support/TempFolder.h"

namespace kodrun::test {

// The test set's fields: NUM (float, "Nп/п", width 4), CODE (float, hidden), NAME (string 32,
// "Имя", width 16), DAY (date, "Дата", default width), NOTE (memo, hidden).
enum TestField : std::size_t { kNum, kCode, kName, kDay, kNote };

struct TestRecord {
    double num = 0;
    double code = 0;
    std::string name;  // CP1251; empty: null
    int day = 0;       // days from 1970-01-01
    bool hasDay = true;
    std::string note;  // CP1251; empty: null
};

class TestDataSet {
  public:
    // Opens the set, bound to a file of the records (sorted on NUM by the set), and clears
    // the counter.
    explicit TestDataSet(const std::vector<TestRecord>& records);
    // Records numbered 1..count, CODE = number % 3, names "Запись <n>".
    static std::vector<TestRecord> Numbered(int count);

    ClientDataSet& set() { return *set_; }
    int afterScrollCalls = 0;

  private:
    TempFolder dir_{"dataset"};
    std::unique_ptr<ClientDataSet> set_;
};

}  // namespace kodrun::test
