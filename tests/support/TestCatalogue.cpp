/*
 * Builds a fixed catalogue of topics, groups and functions and encodes each set as a binary
 * packet, so tests can serve the packets or write them to a folder. The records come from constant
 * tables; each packet function feeds its rows through Builder, which looks up fields by name and
 * converts text to CP1251. The tables are tied together by codes: a group's codeTop is a topic's
 * code, and a function's codeObj and codeTop point to its group and topic. The same packets serve
 * WriteTestCatalogue, so files and served sets agree.
 */
#include "tests/support/TestCatalogue.h"

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "catalogue/CatalogueSets.h"
#include "engine/Packet.h"
#include "exchange/UserText.h"
#include "util/AtomicFile.h"

namespace kodrun::test {

namespace {

struct TestGroup {
    double numpp;
    double code;
    double codeTop;
    QString name;
};

// A local static is built on the first call and lives to the end of the program, so the returned
// reference stays valid.
const std::vector<TestTopic>& DefaultTopics() {
    static const std::vector<TestTopic> topics = {
        {1, 10, QStringLiteral(u"Строки & текст")},
        {2, 20, QStringLiteral(u"Даты")},
        {3, 30, QStringLiteral(u"Пустая тема")},
    };
    return topics;
}

// numpp starts again within each topic: 1 and 2 under topic 10, then 1 under topic 20.
const std::vector<TestGroup>& Groups() {
    static const std::vector<TestGroup> groups = {
        {1, 100, 10, QStringLiteral(u"Поиск")},
        {2, 101, 10, QStringLiteral(u"Замена")},
        {1, 200, 20, QStringLiteral(u"Календарь")},
    };
    return groups;
}

// Field names are resolved against the set's own definition, so the order of the calls between
// begin() and end() need not follow the order of the fields.
class Builder {
  public:
    explicit Builder(CatalogueSet set) : fields_(PacketFieldsFor(set, true)), b_(fields_) {}
    void begin() { b_.beginRecord(); }
    void num(const char* field, double v) { b_.setFloat(index(field), v); }
    void text(const char* field, const QString& v) {
        // An empty text sets nothing, so the field is left without a value in that record.
        if (!v.isEmpty())
            b_.setText(index(field), ToCp1251(v));
    }
    void date(const char* field, DateDays d) { b_.setDate(index(field), d); }
    void end() { b_.endRecord(); }
    std::string bytes() { return EncodePacket(b_.finish(), PacketForm::Binary); }

  private:
    std::size_t index(const char* name) const {
        const auto it = std::find_if(fields_.begin(), fields_.end(),
                                     [&](const FieldDef& f) { return f.name == name; });
        return static_cast<std::size_t>(it - fields_.begin());
    }
    // Declared before b_, because members are initialised in this order and b_ is built from it.
    std::vector<FieldDef> fields_;
    PacketBuilder b_;
};

}  // namespace

const std::vector<TestFunction>& TestFunctions() {
    // The texts mix CRLF, LF and CR line breaks, no-break spaces, an empty text and markup
    // characters. The list is in code order, which differs from the order of name0.
    static const std::vector<TestFunction> functions = {
        {1001, 100, 10, QStringLiteral(u"Функция НайтиСлово(Стр)"), QStringLiteral(u"НАЙТИСЛОВО"),
         QStringLiteral(u"Функция НайтиСлово(Стр)\r\n\tВозврат Найти(Стр, \"ё\");\nКонецФункции\r"),
         QStringLiteral(u"Ищет слово")},
        {1002, 100, 10, QStringLiteral(u"Функция ВхождениеСтроки(Стр)"),
         QStringLiteral(u"ВХОЖДЕНИЕСТРОКИ"),
         QStringLiteral(u"Возврат\u00A0СтрНайти(Стр, \"\u00A0\");"), QString()},
        {1003, 101, 10, QStringLiteral(u"Процедура ЗаменитьВсе(Стр)"),
         QStringLiteral(u"ЗАМЕНИТЬВСЕ"),
         QStringLiteral(u"Процедура ЗаменитьВсе(Стр)\r\n\r\nКонецПроцедуры"), QString()},
        {2001, 200, 20, QStringLiteral(u"Функция ДеньНедели(Дата)"), QStringLiteral(u"ДЕНЬНЕДЕЛИ"),
         QString(), QStringLiteral(u"Номер дня")},
        {2002, 200, 20, QStringLiteral("Function <b>Bold</b>(x) & more"), QStringLiteral("BOLD"),
         QStringLiteral("If x Then\nEndIf"), QString()},
    };
    return functions;
}

std::string TopicsPacketBytes() {
    return TopicsPacketBytes(DefaultTopics());
}

std::string TopicsPacketBytes(const std::vector<TestTopic>& topics) {
    Builder b(CatalogueSet::Topics);
    for (const TestTopic& t : topics) {
        b.begin();
        b.num("NUMPP", t.numpp);
        b.num("CODE", t.code);
        b.text("NAMEMAX", t.name);
        b.end();
    }
    return b.bytes();
}

std::string GroupsPacketBytes() {
    Builder b(CatalogueSet::Groups);
    for (const TestGroup& g : Groups()) {
        b.begin();
        b.num("NUMPP", g.numpp);
        b.num("CODE", g.code);
        b.num("CODETOP", g.codeTop);
        b.text("NAMEMAX", g.name);
        b.end();
    }
    return b.bytes();
}

std::string FunctionsPacketBytes() {
    return FunctionsPacketBytes(TestFunctions());
}

std::string FunctionsPacketBytes(const std::vector<TestFunction>& functions) {
    Builder b(CatalogueSet::Functions);
    int n = 0;
    for (const TestFunction& f : functions) {
        b.begin();
        // NUMPP counts through the whole list rather than within a group, so 2001, the fourth
        // function, gets 4, date 20004 and version 8.3.4.
        b.num("NUMPP", ++n);
        b.num("CODE", f.code);
        b.num("CODEOBJ", f.codeObj);
        b.num("CODETOP", f.codeTop);
        // Width 16, base 10, filled with zeros: code 1001 becomes 0000000000001001.
        b.text("IDTHIS", QStringLiteral("%1").arg(static_cast<int>(f.code), 16, 10, QChar(u'0')));
        b.text("FUNCNAME", f.name);
        b.date("FUNCDATE", 20000 + n);
        b.text("FUNCVERS", QStringLiteral("8.3.%1").arg(n));
        b.text("FUNCAUTHOR", QStringLiteral(u"Автор %1").arg(n));
        b.text("PRIM", QString());
        b.text("FUNCNAME0", f.name0);
        b.text("FUNCTEXT", f.text);
        b.text("FUNCINFO", f.info);
        b.end();
    }
    return b.bytes();
}

void WriteTestCatalogue(const std::string& folder, const std::vector<std::string>& skip) {
    const std::pair<const char*, std::string> files[] = {
        {kTopFile, TopicsPacketBytes()},
        {kObjFile, GroupsPacketBytes()},
        {kFuncFile, FunctionsPacketBytes()},
    };
    for (const auto& [name, bytes] : files) {
        // The name is compared by content, as one side is a std::string. A skipped file is left as
        // it was, so one from an earlier call stays.
        if (std::find(skip.begin(), skip.end(), name) == skip.end())
            WriteFileAtomically(folder + name, bytes);
    }
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that did not open yields no characters, so a missing file and an empty one both give
    // an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExistsAt(const std::string& path) {
    // Any kind of entry counts, a folder included; a link whose target is missing does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kodrun::test
