#pragma once
// A small catalogue for the window's tests, written as the three working copies.
//
//   topics  10 "Строки & текст"   groups 100 "Поиск" (1001, 1002), 101 "Замена" (1003)
//           20 "Даты"                    200 "Календарь" (2001, 2002)
//           30 "Пустая тема"             (no groups)
//
// Sorted on FUNCNAME0 the functions run: 2002 BOLD, 1002 ВХОЖДЕНИЕСТРОКИ, 2001 ДЕНЬНЕДЕЛИ,
// 1003 ЗАМЕНИТЬВСЕ, 1001 НАЙТИСЛОВО.
#include <QString>
#include <string>
#include <vector>

namespace kodrun::test {

struct TestTopic {
    double numpp;
    double code;
    QString name;
};

struct TestFunction {
    double code;
    double codeObj;
    double codeTop;
    QString name;
    QString name0;
    QString text;  // line breaks as stored
    QString info;
};

const std::vector<TestFunction>& TestFunctions();

// Writes Top.cds, Obj.cds and Func.cds into `folder` (which ends in '/'); a name listed in
// `skip` is not written.
void WriteTestCatalogue(const std::string& folder, const std::vector<std::string>& skip = {});

// The packets of the three sets, as a server would deliver them.
std::string TopicsPacketBytes();
std::string TopicsPacketBytes(const std::vector<TestTopic>& topics);  // other topics
std::string GroupsPacketBytes();
std::string FunctionsPacketBytes();
// A functions packet of other functions, numbered and dated as the test catalogue's.
std::string FunctionsPacketBytes(const std::vector<TestFunction>& functions);

std::string ReadFileBytes(const std::string& path);  // "" when missing
bool FileExistsAt(const std::string& path);

}  // namespace kodrun::test
