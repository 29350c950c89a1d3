// The 1C lexer on snippets of real-looking code: every token's class and text, lines that
// carry a string on, and the preprocessor lines that open and close regions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/BslLexer.h"
#include "tests/support/Cp1251Text.h"
#include "util/Cp1251.h"

namespace kodrun {
namespace {

const char* KindName(BslTokenKind kind) {
    switch (kind) {
        case BslTokenKind::Identifier:
            return "id";
        case BslTokenKind::Keyword:
            return "kw";
        case BslTokenKind::Directive:
            return "dir";
        case BslTokenKind::Preprocessor:
            return "pre";
        case BslTokenKind::Comment:
            return "rem";
        case BslTokenKind::String:
            return "str";
        case BslTokenKind::Number:
            return "num";
        case BslTokenKind::Date:
            return "date";
        case BslTokenKind::Label:
            return "label";
        case BslTokenKind::Operator:
            return "op";
    }
    return "?";
}

// The tokens of the lines (UTF-8, split at "\n") as "class text", one line's tokens after the
// other; operators are left out to keep the tables short.
std::vector<std::string> Lex(const std::string& utf8) {
    std::vector<std::string> out;
    const std::string text = Cp1251(utf8);
    BslLineState state = BslLineState::Code;
    std::vector<BslToken> tokens;
    std::size_t p = 0;
    while (p <= text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) {
            e = text.size();
        }
        const std::string_view line(text.data() + p, e - p);
        state = LexBslLine(line, state, tokens);
        for (const BslToken& t : tokens) {
            if (t.kind != BslTokenKind::Operator) {
                out.push_back(std::string(KindName(t.kind)) + " " +
                              Utf8FromCp1251(line.substr(t.begin, t.length)));
            }
        }
        p = e + 1;
    }
    return out;
}

using Tokens = std::vector<std::string>;

struct Case {
    const char* code;
    Tokens expected;
};

TEST(BslLexerTest, ClassifiesEachTokenOfRealLookingCode) {
    const Case cases[] = {
        {"Процедура ЗаполнитьТаблицу(Знач Параметры, Отказ = Ложь) Экспорт",
         {"kw Процедура", "id ЗаполнитьТаблицу", "kw Знач", "id Параметры", "id Отказ", "kw Ложь",
          "kw Экспорт"}},
        {"Function Total(Val Items) Export",
         {"kw Function", "id Total", "kw Val", "id Items", "kw Export"}},
        // Letter case never matters, and "ё" is a letter of a name.
        {"КОНЕЦПРОЦЕДУРЫ endfunction кОнЕцЕсЛи",
         {"kw КОНЕЦПРОЦЕДУРЫ", "kw endfunction", "kw кОнЕцЕсЛи"}},
        {"Счётчик = Счётчик + 1.5;", {"id Счётчик", "id Счётчик", "num 1.5"}},
        {"Асинх Функция ПолучитьФайл() Ждать ПоместитьФайлАсинх();",
         {"kw Асинх", "kw Функция", "id ПолучитьФайл", "kw Ждать", "id ПоместитьФайлАсинх"}},
        // After a dot a keyword is a member name.
        {"Результат = Запрос.Выполнить().Выбрать();",
         {"id Результат", "id Запрос", "id Выполнить", "id Выбрать"}},
        {"Если Не А И Б Или В Тогда ИначеЕсли Иначе КонецЕсли",
         {"kw Если", "kw Не", "id А", "kw И", "id Б", "kw Или", "id В", "kw Тогда", "kw ИначеЕсли",
          "kw Иначе", "kw КонецЕсли"}},
        {"Для Каждого Стр Из Таблица Цикл Прервать; КонецЦикла;",
         {"kw Для", "kw Каждого", "id Стр", "kw Из", "id Таблица", "kw Цикл", "kw Прервать",
          "kw КонецЦикла"}},
        {"Попытка ВызватьИсключение \"ой\"; Исключение КонецПопытки;",
         {"kw Попытка", "kw ВызватьИсключение", "str \"ой\"", "kw Исключение", "kw КонецПопытки"}},
        {"Х = Новый Структура; У = Неопределено; Н = NULL; И1 = Истина;",
         {"id Х", "kw Новый", "id Структура", "id У", "kw Неопределено", "id Н", "kw NULL", "id И1",
          "kw Истина"}},
        // Directives and annotations, with and without arguments.
        {"&НаСервереБезКонтекста", {"dir &НаСервереБезКонтекста"}},
        {"&AtClient", {"dir &AtClient"}},
        {"&Перед(\"ПередЗаписью\")", {"dir &Перед", "str \"ПередЗаписью\""}},
        {"&ИзменениеИКонтроль(\"Проверить\")", {"dir &ИзменениеИКонтроль", "str \"Проверить\""}},
        {"&Вместо(\"Записать\")", {"dir &Вместо", "str \"Записать\""}},
        // Preprocessor lines are one token each; a comment may end them.
        {"#Область ПрограммныйИнтерфейс", {"pre #Область ПрограммныйИнтерфейс"}},
        {"  #Если Сервер Или ТолстыйКлиентОбычноеПриложение Тогда // только там",
         {"pre #Если Сервер Или ТолстыйКлиентОбычноеПриложение Тогда", "rem // только там"}},
        {"#Вставка\n\tА = 1;\n#КонецВставки",
         {"pre #Вставка", "id А", "num 1", "pre #КонецВставки"}},
        {"#Удаление", {"pre #Удаление"}},
        {"#EndRegion", {"pre #EndRegion"}},
        // Keywords inside strings and comments stay strings and comments; "" is one quote.
        {"Т = \"Процедура \"\"КонецПроцедуры\"\"\"; // КонецФункции",
         {"id Т", "str \"Процедура \"\"КонецПроцедуры\"\"\"", "rem // КонецФункции"}},
        {"Д = '20240101'; Д2 = '2024-01-01 10:00:00';",
         {"id Д", "date '20240101'", "id Д2", "date '2024-01-01 10:00:00'"}},
        {"Перейти ~Повтор; ~Повтор: А = 0;",
         {"kw Перейти", "label ~Повтор", "label ~Повтор", "id А", "num 0"}},
        // A string over several lines: "|" goes on with it, blank and comment lines may stand
        // between, and a keyword in it is no keyword.
        {"Текст = \"ВЫБРАТЬ\n\t|  Процедура ИЗ\n\n\t// замечание\n\t|ГДЕ "
         "\"\"х\"\"\";\nКонецПроцедуры",
         {"id Текст", "str \"ВЫБРАТЬ", "str |  Процедура ИЗ", "rem // замечание",
          "str |ГДЕ \"\"х\"\"\"", "kw КонецПроцедуры"}},
        // Preprocessor lines between the lines of a query.
        {"Т = \"ВЫБРАТЬ\n#Если Сервер Тогда\n|Поле\n#КонецЕсли\n|ИЗ Т\";",
         {"id Т", "str \"ВЫБРАТЬ", "pre #Если Сервер Тогда", "str |Поле", "pre #КонецЕсли",
          "str |ИЗ Т\""}},
        // An unclosed string ends at a line that does not go on with it.
        {"А = \"без конца\nКонецПроцедуры", {"id А", "str \"без конца", "kw КонецПроцедуры"}},
        {"А = \"без конца\n#КонецОбласти", {"id А", "str \"без конца", "pre #КонецОбласти"}},
        // "|" after the string closed is an operator, "#" inside a line is no preprocessor line.
        {"А = Б | В # Г", {"id А", "id Б", "id В", "id Г"}},
        {"А = 'не закрыта", {"id А", "date 'не закрыта"}},
        {"ДобавитьОбработчик Объект.Событие, Обработчик;",
         {"kw ДобавитьОбработчик", "id Объект", "id Событие", "id Обработчик"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lex(c.code), c.expected) << c.code;
    }
}

TEST(BslLexerTest, OffsetsCoverTheLineAndOperatorsAreSingleCharacters) {
    const std::string line = Cp1251("\tА=Б.В(1);//x");
    std::vector<BslToken> tokens;
    EXPECT_EQ(LexBslLine(line, BslLineState::Code, tokens), BslLineState::Code);
    std::string rebuilt(line.size(), ' ');
    std::string kinds;
    for (const BslToken& t : tokens) {
        rebuilt.replace(t.begin, t.length, line.substr(t.begin, t.length));
        kinds += KindName(t.kind);
        kinds += ',';
    }
    EXPECT_EQ(rebuilt, " " + line.substr(1));
    EXPECT_EQ(kinds, "id,op,id,op,id,op,num,op,op,rem,");
}

TEST(BslLexerTest, LineStateCarriesOnlyAnOpenString) {
    std::vector<BslToken> tokens;
    EXPECT_EQ(LexBslLine(Cp1251("А = \"начало"), BslLineState::Code, tokens),
              BslLineState::InString);
    EXPECT_EQ(LexBslLine(Cp1251("   "), BslLineState::InString, tokens), BslLineState::InString);
    EXPECT_EQ(LexBslLine(Cp1251("|середина"), BslLineState::InString, tokens),
              BslLineState::InString);
    EXPECT_EQ(LexBslLine(Cp1251("|конец\"\";"), BslLineState::InString, tokens),
              BslLineState::InString);  // "" is a quote inside the string
    EXPECT_EQ(LexBslLine(Cp1251("|конец\";"), BslLineState::InString, tokens), BslLineState::Code);
    EXPECT_EQ(LexBslLine(Cp1251("// \"кавычка"), BslLineState::Code, tokens), BslLineState::Code);
}

TEST(BslLexerTest, ReadsRegionLines) {
    struct Region {
        const char* line;
        BslPreprocessorKind kind;
        const char* name;
    } cases[] = {
        {"#Область СлужебныеПроцедуры", BslPreprocessorKind::Region, "СлужебныеПроцедуры"},
        {"# region Internal", BslPreprocessorKind::Region, "Internal"},
        {"#ОБЛАСТЬ Имя_2 // x", BslPreprocessorKind::Region, "Имя_2"},
        {"#КонецОбласти", BslPreprocessorKind::EndRegion, ""},
        {"#endregion", BslPreprocessorKind::EndRegion, ""},
        {"#ОбластьДругая", BslPreprocessorKind::Other, ""},
        {"#Если Клиент Тогда", BslPreprocessorKind::Other, ""},
    };
    for (const Region& c : cases) {
        const std::string line = Cp1251(c.line);
        const BslPreprocessorLine pre = ReadBslPreprocessor(line);
        EXPECT_EQ(pre.kind, c.kind) << c.line;
        EXPECT_EQ(Utf8FromCp1251(pre.regionName), c.name) << c.line;
    }
}

}  // namespace
}  // namespace kodrun
