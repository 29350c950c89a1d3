// The name the save dialog proposes for a function's text.
#include "exchange/TextFileName.h"

#include <gtest/gtest.h>

namespace kodrun {
namespace {

TEST(ProposedTextFileName, TheRoutineNamePlusTxt) {
    struct Case {
        QString functionName;
        QString proposed;
    };
    const Case cases[] = {
        {QStringLiteral(u"Функция НайтиСлово(Стр)"), QStringLiteral(u"НайтиСлово.txt")},
        {QStringLiteral(u"Процедура ЗаменитьВсе(Стр, Чем) Экспорт"),
         QStringLiteral(u"ЗаменитьВсе.txt")},
        {QStringLiteral("Procedure Fill_2(Table)"), QStringLiteral("Fill_2.txt")},
        {QStringLiteral("Function Sum"), QStringLiteral("Sum.txt")},  // no bracket
        // Any letter case, blanks and line breaks around, an annotation before.
        {QStringLiteral(u"  ФУНКЦИЯ\tИмя  (А)"), QStringLiteral(u"Имя.txt")},
        {QStringLiteral(u"&НаСервере\r\nпроцедура ПриСоздании()"),
         QStringLiteral(u"ПриСоздании.txt")},
        // The keyword is a whole word: "Функции" in a name is not one.
        {QStringLiteral(u"ЗначенияФункции(А)"), QStringLiteral(u"ЗначенияФункции.txt")},
        {QStringLiteral(u"Функция Функция2()"), QStringLiteral(u"Функция2.txt")},
        // No keyword: one word before the bracket names itself, anything else gives nothing.
        {QStringLiteral(u"ПолучитьИмя(Ссылка)"), QStringLiteral(u"ПолучитьИмя.txt")},
        {QStringLiteral(u"Получить имя (Ссылка)"), QString()},
        // What follows the keyword is not a name: no proposal, never a path.
        {QStringLiteral(u"Функция"), QString()},
        {QStringLiteral(u"Функция (А)"), QString()},
        {QStringLiteral("Function <b>Bold</b>(x) & more"), QString()},
        {QStringLiteral("Function ../../etc/passwd(x)"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProposedTextFileName(c.functionName), c.proposed) << c.functionName.toStdString();
    }
}

}  // namespace
}  // namespace kodrun
