// The routines of a 1C module: boundaries, declaration, description and region on a module
// with the messy parts of real code, on damaged code, on every kind of line break and on a
// module of more than 350,000 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/BslModule.h"
#include "tests/support/Cp1251Text.h"
#include "util/Cp1251.h"

namespace kodrun {
namespace {

// Runs SplitBslModule over sample modules written as UTF-8 literals, which pass through Cp1251
// before the call; U turns the returned text back wherever it is compared with a literal. One
// shared sample, kMessyModule, feeds two tests: the first pins the fields of its routines to a
// table, the second changes only the line breaks and compares the results with each other. The
// remaining tests build their own modules for a lacking end keyword, for code without routines and
// for great length.
const char* const kMessyModule =
    "// Copyright (c) 2024 Кто-то\n"
    "// Лицензия: только для примера\n"
    "\n"
    "#Область ПрограммныйИнтерфейс\n"
    "\n"
    "// Возвращает сумму.\n"
    "//\n"
    "// Параметры:\n"
    "//   А - Число\n"
    "&НаСервере\n"
    "Функция Сумма(А,\n"
    "\tБ = \"КонецФункции\") Экспорт // объявление в две строки\n"
    "\tТекст = \"Процедура\n"
    "\t|КонецПроцедуры\";\n"
    "\t// КонецФункции в комментарии\n"
    "\tВозврат А + Б;\n"
    "КонецФункции\n"
    "\n"
    "#Если Сервер Тогда\n"
    "#Область Вложенная\n"
    "&НаКлиенте\n"
    "// Описание под директивой\n"
    "Асинх Процедура Загрузить()\n"
    "\tЖдать Запрос.Выполнить();\n"
    "\t#Если Клиент Тогда\n"
    "\tА = 1;\n"
    "\t#КонецЕсли\n"
    "КонецПроцедуры // Загрузить()\n"
    "#КонецОбласти\n"
    "#КонецЕсли\n"
    "\n"
    "Перем МодульнаяПеременная;\n"
    "\n"
    "// за пустой строкой: не описание\n"
    "\n"
    "Procedure EnglishOne() Export\n"
    "EndProcedure\n"
    "\n"
    "#КонецОбласти\n"
    "\n"
    "&ИзменениеИКонтроль(\"Проверить\")\n"
    "Процедура Расш_Проверить()\n"
    "\t#Удаление\n"
    "\tА = 1;\n"
    "\t#КонецУдаления\n"
    "\t#Вставка\n"
    "\tА = 2;\n"
    "\t#КонецВставки\n"
    "КонецПроцедуры\n"
    "процедура маленькая()\n"
    "конецпроцедуры\n";

// One row of the expected table, in UTF-8. The three numbers count the lines of kMessyModule from
// 1, so a line added to or taken out of that sample shifts the numbers of the routines below it.
// firstLine is the directive where there is one: Загрузить starts at 21 with &НаКлиенте and is
// declared at 23, with its description between them.
struct Expected {
    const char* name;
    const char* declaration;
    const char* info;
    const char* region;
    const char* firstTextLine;
    const char* lastTextLine;
    std::size_t firstLine, declarationLine, lastLine;
};

// The splitter returns CP1251 while the expectations are UTF-8 literals, so an unconverted
// comparison would fail on Cyrillic letters.
std::string U(const std::string& cp1251) {
    return Utf8FromCp1251(cp1251);
}

// Without a line break find gives npos, and substr then returns the whole text.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find("\r\n"));
}

// npos needs its own branch: npos + 2 wraps round to 1, which would cut the first character off a
// one-line text.
std::string LastLine(const std::string& text) {
    const std::size_t p = text.rfind("\r\n");
    return p == std::string::npos ? text : text.substr(p + 2);
}

TEST(BslModuleTest, SplitsAMessyModuleAtItsRoutinesBoundaries) {
    const Expected expected[] = {
        {"Сумма", "Функция Сумма(А, Б = \"КонецФункции\") Экспорт",
         "Возвращает сумму.\r\n\r\nПараметры:\r\n  А - Число", "ПрограммныйИнтерфейс", "&НаСервере",
         "КонецФункции", 10, 11, 17},
        {"Загрузить", "Асинх Процедура Загрузить()", "Описание под директивой", "Вложенная",
         "&НаКлиенте", "КонецПроцедуры // Загрузить()", 21, 23, 28},
        {"EnglishOne", "Procedure EnglishOne() Export", "", "ПрограммныйИнтерфейс",
         "Procedure EnglishOne() Export", "EndProcedure", 36, 36, 37},
        {"Расш_Проверить", "Процедура Расш_Проверить()", "", "",
         "&ИзменениеИКонтроль(\"Проверить\")", "КонецПроцедуры", 41, 42, 49},
        {"маленькая", "процедура маленькая()", "", "", "процедура маленькая()", "конецпроцедуры",
         50, 50, 51},
    };
    const std::vector<BslRoutine> routines = SplitBslModule(Cp1251(kMessyModule));
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(routines.size(), std::size(expected));
    for (std::size_t i = 0; i < routines.size(); ++i) {
        const BslRoutine& r = routines[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(U(r.name), e.name);
        // The declaration is one line even when the source has two: for Сумма the break and the
        // tab become a single space, and the comment after Экспорт is dropped.
        EXPECT_EQ(U(r.declaration), e.declaration);
        // Only the slashes and one space after them go: "//   А - Число" keeps two spaces of
        // indent, and a bare "//" becomes an empty line.
        EXPECT_EQ(U(r.info), e.info);
        EXPECT_EQ(U(r.region), e.region);
        EXPECT_EQ(U(FirstLine(r.text)), e.firstTextLine);
        EXPECT_EQ(U(LastLine(r.text)), e.lastTextLine);
        EXPECT_EQ(r.firstLine, e.firstLine);
        EXPECT_EQ(r.declarationLine, e.declarationLine);
        EXPECT_EQ(r.lastLine, e.lastLine);
        EXPECT_TRUE(r.complete);
    }
    // The text is the module's lines from the first to the last, CR LF between them.
    EXPECT_EQ(
        U(routines[0].text),
        "&НаСервере\r\nФункция Сумма(А,\r\n\tБ = \"КонецФункции\") Экспорт // объявление в две "
        "строки\r\n\tТекст = \"Процедура\r\n\t|КонецПроцедуры\";\r\n\t// КонецФункции в "
        "комментарии\r\n\tВозврат А + Б;\r\nКонецФункции");
}

TEST(BslModuleTest, EveryKindOfLineBreakGivesTheSameRoutines) {
    const std::string lf = Cp1251(kMessyModule);
    std::string cr = lf, crlf;
    for (char& c : cr) {
        c = c == '\n' ? '\r' : c;
    }
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::vector<BslRoutine> a = SplitBslModule(lf);
    // The third variant lacks the final line break, so the last routine's end keyword is closed by
    // the end of the text alone.
    for (const std::string& other : {cr, crlf, lf.substr(0, lf.size() - 1)}) {
        const std::vector<BslRoutine> b = SplitBslModule(other);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].text, b[i].text);
            EXPECT_EQ(a[i].info, b[i].info);
            EXPECT_EQ(a[i].lastLine, b[i].lastLine);
        }
    }
}

TEST(BslModuleTest, ARoutineWithoutItsEndKeywordStopsBeforeTheNextOne) {
    const std::vector<BslRoutine> routines =
        SplitBslModule(Cp1251("Процедура Первая()\n"
                              "\tА = 1;\n"
                              "\n"
                              "// Описание второй\n"
                              "&НаСервере\n"
                              "Функция Вторая()\n"
                              "\tВозврат 2;\n"
                              "КонецФункции\n"
                              "Процедура Третья()\n"
                              "\tБ = \"КонецПроцедуры\";\n"
                              "\n"));
    ASSERT_EQ(routines.size(), 3u);
    EXPECT_FALSE(routines[0].complete);
    EXPECT_EQ(U(routines[0].text), "Процедура Первая()\r\n\tА = 1;");
    EXPECT_TRUE(routines[1].complete);
    EXPECT_EQ(U(routines[1].info), "Описание второй");
    EXPECT_EQ(routines[1].firstLine, 5u);
    EXPECT_FALSE(routines[2].complete);
    // An end keyword inside a string closes nothing, so the routine runs to the end of the module,
    // less the trailing blank line.
    EXPECT_EQ(U(routines[2].text), "Процедура Третья()\r\n\tБ = \"КонецПроцедуры\";");
}

TEST(BslModuleTest, NoRoutinesInCodeWithoutDeclarations) {
    // Covers empty input, bare line breaks, declarations inside a string and a comment, a keyword
    // used as a member name after a dot, and an end keyword that has no routine to close.
    for (const char* text : {"", "\n\n", "Перем А;\nА = \"Процедура Б()\";\n// Функция В()\n",
                             "Объект.Процедура = 1;\nКонецПроцедуры\n"}) {
        EXPECT_TRUE(SplitBslModule(Cp1251(text)).empty()) << text;
    }
}

TEST(BslModuleTest, AModuleOfMoreThan350000CharactersKeepsEveryRoutineWhole) {
    std::string module;
    const int count = 1500;
    for (int i = 0; i < count; ++i) {
        module += "// Описание " + std::to_string(i) + "\n";
        module += i % 3 == 0 ? "&НаКлиенте\nАсинх Функция Ф" : "Процедура П";
        module +=
            std::to_string(i) + "(Знач А = \"КонецПроцедуры\",\n\tБ = Неопределено) Экспорт\n";
        module += "\tТекст = \"ВЫБРАТЬ\n\t|\tКонецФункции КАК Поле\n\t|ИЗ Процедура\";\n";
        module += "\t// КонецПроцедуры\n\tА = Объект.Функция(1.5, '20240101');\n";
        module += i % 3 == 0 ? "КонецФункции\n\n" : "КонецПроцедуры\n\n";
    }
    // One routine alone is longer than the rest together.
    std::string huge = "Процедура Огромная()\n";
    while (huge.size() < 300000) {  // UTF-8 bytes: about two per letter
        huge += "\tСтрока = Строка + \"Процедура КонецПроцедуры Функция\";\n";
    }
    module += huge + "КонецПроцедуры\n";
    const std::string text = Cp1251(module);
    // Measured after the conversion, where a Cyrillic letter takes one byte, so the size is the
    // number of characters.
    ASSERT_GT(text.size(), 350000u);
    const std::vector<BslRoutine> routines = SplitBslModule(text);
    ASSERT_EQ(routines.size(), static_cast<std::size_t>(count + 1));
    for (int i = 0; i < count; ++i) {
        const BslRoutine& r = routines[static_cast<std::size_t>(i)];
        const std::string name = (i % 3 == 0 ? "Ф" : "П") + std::to_string(i);
        ASSERT_EQ(U(r.name), name);
        ASSERT_TRUE(r.complete);
        // The description line is outside the text. A routine then has eight lines, a difference
        // of 7, and every third one has a directive on top, which makes it 8.
        ASSERT_EQ(r.lastLine - r.firstLine, i % 3 == 0 ? 8u : 7u) << name;
        ASSERT_EQ(U(r.info), "Описание " + std::to_string(i));
    }
    EXPECT_TRUE(routines.back().complete);
    EXPECT_EQ(U(LastLine(routines.back().text)), "КонецПроцедуры");
    // The bound is well below the 300000 used to build the routine, since a body line shrinks from
    // 97 bytes in UTF-8 to 55 in CP1251.
    EXPECT_GT(routines.back().text.size(), 100000u);
}

}  // namespace
}  // namespace kodrun
