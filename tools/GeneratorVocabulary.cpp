/*
 * Builds the words, phrases and code templates for a generated catalogue of 1C routines, held as
 * CP1251 strings. C, L and P convert literals; Russian and English each fill a RoutineLanguage,
 * and Build combines the two with the lists for topics, groups, authors and remarks. Get runs
 * Build once and gives every caller the same constant object. Marks in braces, such as {V}, are
 * stored as they stand; nothing here replaces them, so a template is not valid code until its user
 * has done so.
 */
#include "tools/GeneratorVocabulary.h"

#include <initializer_list>
#include <stdexcept>

#include "util/Cp1251.h"

namespace kodrun {

namespace {

// The literals below are UTF-8; the generator works in CP1251.
std::string C(const char* utf8) {
    std::string out;
    // The texts are compiled in, so a failure means a wrong literal and not bad input, hence
    // logic_error. A character outside CP1251, such as an emoji, would raise it during the first
    // call of Get.
    if (!Cp1251FromUtf8(utf8, out))
        throw std::logic_error("vocabulary text has no CP1251 form");
    return out;
}

// Keeps the order and any repeated items, so an index into the result is the position in the
// literal list. One literal that cannot be converted makes the whole list fail.
std::vector<std::string> L(std::initializer_list<const char*> items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const char* s : items)
        out.push_back(C(s));
    return out;
}

// Converts both halves of each pair and keeps them together, so that first and second of one
// element always belong to each other.
std::vector<std::pair<std::string, std::string>> P(
    std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [a, b] : items)
        out.emplace_back(C(a), C(b));
    return out;
}

// The Russian half. Every literal here goes through C, L or P, because assigning one directly
// would leave UTF-8 bytes in the structure, two for each Cyrillic letter instead of one.
RoutineLanguage Russian() {
    RoutineLanguage r;
    r.function = C("Функция");
    r.endFunction = C("КонецФункции");
    r.procedure = C("Процедура");
    r.endProcedure = C("КонецПроцедуры");
    r.exportWord = C("Экспорт");
    // The modifier that stands before a parameter name and makes it passed by value.
    r.val = C("Знач");
    r.returnWord = C("Возврат");
    r.ifWord = C("Если");
    r.then = C("Тогда");
    r.elsIf = C("ИначеЕсли");
    r.elseWord = C("Иначе");
    // The closing words of conditions, loops and try blocks carry their semicolon, since those are
    // statements. The closing words of functions and procedures above have none, as a routine's
    // end is not a statement. Code that adds a semicolon after this word would double it.
    r.endIf = C("КонецЕсли;");
    r.forEach = C("Для Каждого");
    r.in = C("Из");
    // Serves the three kinds of loop alike: the language opens the body of a for, a for-each and a
    // while loop with the same word and closes it with endLoop.
    r.loop = C("Цикл");
    r.endLoop = C("КонецЦикла;");
    r.forWord = C("Для");
    r.to = C("По");
    r.whileWord = C("Пока");
    r.count = C("Количество");
    r.tryWord = C("Попытка");
    r.except = C("Исключение");
    r.endTry = C("КонецПопытки;");
    // The templates below spell this word out themselves instead of taking it from here, so
    // changing it in one place leaves the other as it was.
    r.undefinedWord = C("Неопределено");
    // Both headings include the colon.
    r.paramsHeading = C("Параметры:");
    r.returnsHeading = C("Возвращаемое значение:");
    // The first half is an infinitive, fit to begin a routine name; the second is the third
    // person, fit to begin its description. The halves need not be the same verb: Получить goes
    // with Возвращает, as a routine named for getting something is described as returning it.
    r.verbs = P({{"Получить", "Возвращает"},
                 {"Заполнить", "Заполняет"},
                 {"Проверить", "Проверяет"},
                 {"Создать", "Создает"},
                 {"Записать", "Записывает"},
                 {"Удалить", "Удаляет"},
                 {"Найти", "Находит"},
                 {"Рассчитать", "Рассчитывает"},
                 {"Сформировать", "Формирует"},
                 {"Загрузить", "Загружает"},
                 {"Выгрузить", "Выгружает"},
                 {"Обновить", "Обновляет"},
                 {"Установить", "Устанавливает"},
                 {"Добавить", "Добавляет"},
                 {"Очистить", "Очищает"},
                 {"Преобразовать", "Преобразует"},
                 {"Сравнить", "Сравнивает"},
                 {"Скопировать", "Копирует"},
                 {"Прочитать", "Читает"},
                 {"Отправить", "Отправляет"},
                 {"Обработать", "Обрабатывает"},
                 {"Подготовить", "Подготавливает"},
                 {"Вычислить", "Вычисляет"},
                 {"Определить", "Определяет"},
                 {"Разобрать", "Разбирает"},
                 {"Свернуть", "Сворачивает"},
                 {"Сгруппировать", "Группирует"},
                 {"Отсортировать", "Сортирует"},
                 {"Инициализировать", "Инициализирует"},
                 {"Зарегистрировать", "Регистрирует"}});
    // Capitalised words without spaces, so they can be joined to a verb to form one identifier.
    // Nouns such as Таблицу stand in the accusative because an infinitive governs them: Заполнить
    // and Таблицу give ЗаполнитьТаблицу.
    r.objects = L({"Остаток",   "Товар",        "Склад",        "Контрагент",     "Номенклатура",
                   "Документ",  "Реквизит",     "Таблицу",      "Строку",         "Запрос",
                   "Файл",      "Каталог",      "Пользователя", "Организацию",    "Валюту",
                   "Курс",      "Цену",         "Сумму",        "Количество",     "Партию",
                   "Договор",   "Заказ",        "Счет",         "Характеристику", "Серию",
                   "Упаковку",  "Адрес",        "Телефон",      "Настройку",      "Параметр",
                   "Отбор",     "Макет",        "Форму",        "Элемент",        "Список",
                   "Структуру", "Соответствие", "Массив",       "Дату",           "Период",
                   "Регистр",   "Движение",     "Проводку",     "Подразделение",  "Сотрудника",
                   "Задачу",    "Сообщение",    "Ошибку",       "Журнал",         "Версию",
                   "Объект",    "Ссылку",       "Значение",     "Текст",          "Шаблон",
                   "Узел",      "Пакет",        "Итог",         "Вложение",       "Право"});
    // Endings for a longer name, either nouns in the genitive or phrases run together with inner
    // capitals. Заполнить, Таблицу and НаСервере join to ЗаполнитьТаблицуНаСервере, so an entry
    // with a space would break the identifier.
    r.qualifiers = L(
        {"Товара",         "Склада",    "Контрагента", "Номенклатуры", "Документа",   "Таблицы",
         "Строки",         "Запроса",   "Файла",       "Пользователя", "Организации", "Валюты",
         "Цены",           "Суммы",     "Договора",    "Заказа",       "Объекта",     "Формы",
         "Списка",         "Периода",   "Регистра",    "Партии",       "ПоУмолчанию", "НаДату",
         "ПоСсылке",       "ИзФайла",   "ВФайл",       "НаСервере",    "НаКлиенте",   "Рекурсивно",
         "ПоОтбору",       "ВСтроку",   "ИзСтроки",    "Движений",     "Остатков",    "ПоКоду",
         "ПоНаименованию", "ДляПечати", "ВФоне",       "Пакетно"});
    // Entries must be valid identifiers, as a parameter name stands both in a routine's heading
    // and in its body.
    r.params =
        L({"Склад",       "Дата",        "Номенклатура", "Контрагент",   "Ссылка",
           "Объект",      "Параметры",   "ИмяФайла",     "Отбор",        "Период",
           "Организация", "Таблица",     "Режим",        "ДопПараметры", "ВызыватьИсключение",
           "Значение",    "Форма",       "Источник",     "Приемник",     "Настройки",
           "Строка",      "Разделитель", "Количество",   "Валюта",       "Пользователь"});
    // Количество is also in the parameter list, so a name drawn here can equal one drawn there.
    // Выборка is also written out in the query templates and in the first while condition, and
    // renaming it here would not change those.
    r.locals = L({"Результат",  "Выборка",       "ТаблицаЗначений", "Элемент",
                  "Сумма",      "Количество",    "НовыйЭлемент",    "Ответ",
                  "Данные",     "ТекстЗапроса",  "МассивСсылок",    "СтруктураДанных",
                  "Итог",       "Счетчик",       "Позиция",         "Ключ",
                  "ДатаНачала", "ДатаОкончания", "Остаток",         "ЦенаЕдиницы",
                  "Запись",     "НаборЗаписей",  "Менеджер",        "ТекущийОбъект",
                  "Отказ",      "Соответствие",  "СписокЗначений",  "ПутьКФайлу",
                  "ЧтениеJSON", "Буфер"});
    // Элемент and Позиция also occur among the locals, so the two lists are not disjoint.
    r.items = L({"Стр", "Элемент", "КлючИЗначение", "СтрокаТаблицы", "Индекс", "Позиция"});
    // Kept as strings, since they are only ever part of generated text and are not calculated with
    // here.
    r.numbers = L({"0", "1", "2", "10", "100", "1000", "18", "20", "3", "255"});
    // Type names as a description of parameters shows them. The dotted ones name a kind of
    // reference and then the configuration object it points to.
    r.paramTypes = L({"Число", "Строка", "Дата", "Булево", "Структура", "Массив",
                      "СправочникСсылка.Номенклатура", "СправочникСсылка.Склады",
                      "ДокументСсылка.РеализацияТоваровУслуг", "ТаблицаЗначений", "Соответствие",
                      "Произвольный", "ФормаКлиентскогоПриложения"});
    // Bare expressions without the opening and closing keywords, so that the same entry fits after
    // ifWord as well as after elsIf. With Результат for {V}, the third entry reads
    // "Результат.Количество() > 0". The escaped quotes belong to the generated code and delimit
    // strings there.
    r.conditions = L({"{V} = Неопределено", "Не ЗначениеЗаполнено({P})", "{V}.Количество() > 0",
                      "{V} <> {V2}", "{V} = {N}", "ТипЗнч({P}) = Тип(\"Строка\")", "{V} И Не {V2}",
                      "{V} > {V2}", "{P} = Неопределено", "Не {V}.Свойство(\"{O}\")",
                      "СтрДлина({P}) = 0", "{V} <= {N} ИЛИ {V2} = Неопределено",
                      "ЗначениеЗаполнено({V}) И {V2} > 0", "{V}.Найти({P}) <> Неопределено"});
    // Each entry is one complete statement with its semicolon and no indentation or line break.
    // {O} stands inside quotes in some entries and between dots in others, as in Справочники.{O},
    // so its replacement has to be an identifier. {S} stands inside a quoted text within a string,
    // where a quote of either kind would end it early. The %1 is no mark of this kind: it belongs
    // to the generated call of СтрШаблон.
    r.statements = L({
        "{V} = {V2};",
        "{V} = 0;",
        "{V} = Новый Массив;",
        "{V} = Новый Структура(\"{O}, {O2}\");",
        "{V} = Новый ТаблицаЗначений;",
        "{V}.Колонки.Добавить(\"{O}\", Новый ОписаниеТипов(\"Число\"));",
        "{V} = {V2}.Получить({P});",
        "{V} = {V} + {V2}.Количество;",
        "{V} = СтрШаблон(НСтр(\"ru = '{S}: %1'\"), {P});",
        "{V} = НачалоДня(ТекущаяДатаСеанса());",
        "{V} = Строка({V2});",
        "{V} = Неопределено;",
        "{V} = ОбщегоНазначения.ЗначениеРеквизитаОбъекта({P}, \"{O}\");",
        "{V}.Добавить({V2});",
        "{V}.Вставить(\"{O}\", {P});",
        "ОбщегоНазначения.СообщитьПользователю(НСтр(\"ru = '{S}'\"));",
        "ЗаполнитьЗначенияСвойств({V}, {P});",
        "{V}.Записать();",
        "{V} = Окр({V2} * {N} / 100, 2);",
        "{V} = СтрНайти({P}, \"{O}\");",
        "{V} = {V2}.Найти({P}, \"{O}\");",
        "{V} = {V2}.Количество();",
        "{V} = Справочники.{O}.НайтиПоНаименованию({P});",
        "{V} = РегистрыСведений.{O}.СоздатьНаборЗаписей();",
        "{V}.Отбор.{O}.Установить({P});",
        "{V} = Формат({V2}, \"ЧДЦ=2; ЧГ=0\");",
        "{V} = СтрРазделить({P}, \";\", Ложь);",
        "{V} = XMLСтрока({V2});",
        "{V}.Свернуть(\"{O}\", \"{O2}\");",
        "{V}.Сортировать(\"{O} Убыв\");",
        "{V} = {V2}[{N}];",
        "{V} = ?({V2} = Неопределено, {N}, {V2});",
    });
    // Kept apart from the ordinary statements because some of these make sense only in an
    // exception handler: raising without an argument passes on the current error, and the error
    // information is available only there. The first entry is two literals that the compiler
    // joins; a comma between them would split it into two broken statements.
    r.exceptStatements = L({
        "ЗаписьЖурналаРегистрации(НСтр(\"ru = '{S}'\"), УровеньЖурналаРегистрации.Ошибка, , , "
        "ПодробноеПредставлениеОшибки(ИнформацияОбОшибке()));",
        "ВызватьИсключение;",
        "{V} = Неопределено;",
        "ОбщегоНазначения.СообщитьПользователю(КраткоеПредставлениеОшибки(ИнформацияОбОшибке()));",
    });
    // Conditions only, without the loop keywords. The first names Выборка outright, the variable
    // that two of the Russian query templates assign, while the others leave the variable to a
    // mark.
    r.whileHeads = L({"Выборка.Следующий()", "{V} < {N}", "Не {V}", "{V}.Следующий()"});
    r.comments = L({"Заполняем таблицу остатков", "Проверка заполнения обязательных реквизитов",
                    "Получаем данные из регистра", "Устаревший вариант, оставлен для совместимости",
                    "Кэшируем результат на время вызова", "Обходим строки табличной части",
                    "TODO: учесть характеристики", "Значения по умолчанию",
                    "Формируем текст запроса динамически", "Для совместимости с 8.2",
                    "Сворачиваем по номенклатуре", "Не вызывать в транзакции!",
                    "Подготовка параметров", "Выполняется на сервере",
                    "Ошибку не показываем пользователю", "Пересчет сумм по курсу"});
    // No final punctuation and no quotes, so a message can stand inside a quoted string and be
    // followed by more text, as in "Файл не найден: %1".
    r.messages = L({"Не заполнено поле", "Не удалось записать объект", "Документ не проведен",
                    "Недостаточно остатка на складе", "Файл не найден", "Ошибка обмена данными",
                    "Нет прав на выполнение операции", "Операция выполнена", "Не указан контрагент",
                    "Неверный формат даты"});
    // Sources to follow the FROM keyword of a query. Those with parentheses are virtual tables of
    // registers, and the names after the ampersand inside them are parameters of the query; the
    // others are plain tables.
    r.queryTables = L({"Справочник.Номенклатура", "Документ.РеализацияТоваровУслуг",
                       "РегистрНакопления.ТоварыНаСкладах.Остатки(&Дата)",
                       "РегистрСведений.КурсыВалют.СрезПоследних(&Дата)", "Справочник.Контрагенты",
                       "Документ.ПоступлениеТоваровУслуг.Товары", "Справочник.Склады",
                       "РегистрНакопления.Продажи.Обороты(&ДатаНачала, &ДатаОкончания)"});
    // Single names without a table prefix, because the templates use each one both after the
    // prefix and as the alias: with Склад for {F} the line reads "Т.Склад КАК Склад".
    r.queryFields = L({"Номенклатура", "Количество", "Сумма", "Склад", "Контрагент", "Организация",
                       "Ссылка", "Наименование", "Код", "Дата", "Цена", "Характеристика", "Период",
                       "КоличествоОстаток", "СуммаОборот", "Валюта"});
    // Three templates, each made of adjacent literals joined by the compiler; only the commas
    // after a closing literal separate them. A line that begins with a bar continues a string of
    // the generated language, and without the bar that code would not parse. {F} has to get the
    // same name throughout one template, since the selected field must match the grouped one, and
    // an {F2} equal to {F} would give two columns one alias. The third holds two queries in one
    // text: the first fills the temporary table ВТ_Данные, which the second reads, so their order
    // matters.
    r.queries = L({
        "Запрос = Новый Запрос;\n"
        "Запрос.Текст =\n"
        "\"ВЫБРАТЬ\n"
        "|\tТ.{F} КАК {F},\n"
        "|\tСУММА(Т.{F2}) КАК {F2}\n"
        "|ИЗ\n"
        "|\t{T} КАК Т\n"
        "|ГДЕ\n"
        "|\tТ.{F} = &{P}\n"
        "|СГРУППИРОВАТЬ ПО\n"
        "|\tТ.{F}\";\n"
        "Запрос.УстановитьПараметр(\"{P}\", {P});\n"
        "Выборка = Запрос.Выполнить().Выбрать();",
        "Запрос = Новый Запрос(\n"
        "\"ВЫБРАТЬ ПЕРВЫЕ 1\n"
        "|\tТ.Ссылка КАК Ссылка\n"
        "|ИЗ\n"
        "|\t{T} КАК Т\n"
        "|ГДЕ\n"
        "|\tНЕ Т.ПометкаУдаления\n"
        "|\tИ Т.{F} В (&{P})\n"
        "|УПОРЯДОЧИТЬ ПО\n"
        "|\tТ.{F2} УБЫВ\");\n"
        "Запрос.УстановитьПараметр(\"{P}\", {P});\n"
        "{V} = Запрос.Выполнить().Выгрузить();",
        "Запрос = Новый Запрос;\n"
        "Запрос.МенеджерВременныхТаблиц = Новый МенеджерВременныхТаблиц;\n"
        "Запрос.Текст =\n"
        "\"ВЫБРАТЬ\n"
        "|\tТ.{F} КАК {F},\n"
        "|\tЕСТЬNULL(Т.{F2}, 0) КАК {F2}\n"
        "|ПОМЕСТИТЬ ВТ_Данные\n"
        "|ИЗ\n"
        "|\t{T} КАК Т\n"
        "|;\n"
        "|\n"
        "|////////////////////////////////////////////////////////////////////////////////\n"
        "|ВЫБРАТЬ\n"
        "|\tВТ.{F} КАК {F},\n"
        "|\tМАКСИМУМ(ВТ.{F2}) КАК {F2}\n"
        "|ИЗ\n"
        "|\tВТ_Данные КАК ВТ\n"
        "|СГРУППИРОВАТЬ ПО\n"
        "|\tВТ.{F}\";\n"
        "РезультатЗапроса = Запрос.Выполнить();\n"
        "Если РезультатЗапроса.Пустой() Тогда\n"
        "\tВозврат Неопределено;\n"
        "КонецЕсли;\n"
        "Выборка = РезультатЗапроса.Выбрать();",
    });
    // Full sentences with a capital and a full stop, so that one can be appended to a description
    // after a space without further punctuation.
    r.descriptionTails =
        L({"Вызывается на сервере.", "Используется в обработках обмена.",
           "Не изменяет переданные параметры.",
           "Для больших объемов данных использовать пакетный вариант.",
           "Работает в тонком клиенте и веб-клиенте.", "Требует права на чтение регистра.",
           "Результат кэшируется на время сеанса.", "При ошибке вызывает исключение."});
    return r;
}

// The English half. Single words are assigned directly because ASCII characters have the same
// bytes in UTF-8 and CP1251; a word with any other character would have to go through C. The lists
// still use L and P, which also build the vectors.
RoutineLanguage English() {
    RoutineLanguage e;
    e.function = "Function";
    e.endFunction = "EndFunction";
    e.procedure = "Procedure";
    e.endProcedure = "EndProcedure";
    e.exportWord = "Export";
    e.val = "Val";
    e.returnWord = "Return";
    e.ifWord = "If";
    e.then = "Then";
    e.elsIf = "ElsIf";
    e.elseWord = "Else";
    // As in the Russian half, the closing words of conditions, loops and try blocks include the
    // semicolon, and those of routines do not. Code that works with either language relies on the
    // two halves agreeing in this.
    e.endIf = "EndIf;";
    e.forEach = "For Each";
    e.in = "In";
    e.loop = "Do";
    e.endLoop = "EndDo;";
    e.forWord = "For";
    e.to = "To";
    e.whileWord = "While";
    e.count = "Count";
    e.tryWord = "Try";
    e.except = "Except";
    e.endTry = "EndTry;";
    e.undefinedWord = "Undefined";
    e.paramsHeading = "Parameters:";
    e.returnsHeading = "Returns:";
    // The lists of the two languages are not parallel. This one has 24 pairs against 30 in
    // Russian, and equal positions need not match: index 23 is Register here and Определить there.
    // An index must therefore be drawn from the size of the list it is used with.
    e.verbs = P({{"Get", "Returns"},       {"Fill", "Fills"},
                 {"Check", "Checks"},      {"Create", "Creates"},
                 {"Write", "Writes"},      {"Delete", "Deletes"},
                 {"Find", "Finds"},        {"Calculate", "Calculates"},
                 {"Build", "Builds"},      {"Load", "Loads"},
                 {"Unload", "Unloads"},    {"Update", "Updates"},
                 {"Set", "Sets"},          {"Add", "Adds"},
                 {"Clear", "Clears"},      {"Convert", "Converts"},
                 {"Compare", "Compares"},  {"Copy", "Copies"},
                 {"Read", "Reads"},        {"Send", "Sends"},
                 {"Process", "Processes"}, {"Prepare", "Prepares"},
                 {"Parse", "Parses"},      {"Register", "Registers"}});
    // Singular nouns that need no change of form after a verb, unlike the Russian ones: Get and
    // Balance give GetBalance.
    e.objects = L({"Item",      "Balance",  "Warehouse", "Counterparty", "Product",  "Document",
                   "Attribute", "Table",    "Row",       "Query",        "File",     "Folder",
                   "User",      "Company",  "Currency",  "Rate",         "Price",    "Amount",
                   "Quantity",  "Contract", "Order",     "Invoice",      "Setting",  "Parameter",
                   "Filter",    "Template", "Form",      "Element",      "List",     "Structure",
                   "Map",       "Array",    "Date",      "Period",       "Register", "Record",
                   "Message",   "Error",    "Version",   "Object",       "Ref",      "Value"});
    // Joined to the end of a name without a separator, hence the inner capitals: GetBalance and
    // AtServer give GetBalanceAtServer.
    e.qualifiers = L({"OfItem", "ByRef", "ForDate", "FromFile", "ToFile", "AtServer", "AtClient",
                      "Recursive", "ByFilter", "ByCode", "ByName", "ToString", "FromString",
                      "InBackground", "Batch", "Balances", "Records", "Default"});
    // No entry here occurs among the English locals below, so a local never hides a parameter. A
    // new name should be checked against that list to keep it so.
    e.params = L({"Warehouse",
                  "Date",
                  "Product",
                  "Counterparty",
                  "Ref",
                  "Object",
                  "Parameters",
                  "FileName",
                  "Filter",
                  "Period",
                  "Company",
                  "Table",
                  "Mode",
                  "AdditionalParameters",
                  "RaiseException",
                  "Value",
                  "Form",
                  "Source",
                  "Receiver",
                  "Settings",
                  "Separator",
                  "Quantity"});
    // Selection must keep its spelling, since the first query template assigns a variable of that
    // name and the first while condition calls its Next method. Both have it written out instead
    // of a mark.
    e.locals =
        L({"Result",  "Selection", "ValueTable", "Element",       "Total",    "Count",
           "NewItem", "Response",  "Data",       "QueryText",     "RefArray", "DataStructure",
           "Counter", "Position",  "Key",        "StartDate",     "EndDate",  "Balance",
           "Record",  "RecordSet", "Manager",    "CurrentObject", "Cancel",   "Buffer"});
    e.items = L({"Row", "Element", "KeyAndValue", "TableRow", "Index", "Item"});
    e.numbers = L({"0", "1", "2", "10", "100", "1000", "18", "20", "3", "255"});
    e.paramTypes = L({"Number", "String", "Date", "Boolean", "Structure", "Array",
                      "CatalogRef.Products", "CatalogRef.Warehouses", "DocumentRef.SalesInvoice",
                      "ValueTable", "Map", "Arbitrary", "ClientApplicationForm"});
    // The same form as the Russian conditions: expressions without If or Then, and with the same
    // marks, so that one substitution can serve both languages.
    e.conditions =
        L({"{V} = Undefined", "Not ValueIsFilled({P})", "{V}.Count() > 0", "{V} <> {V2}",
           "{V} = {N}", "TypeOf({P}) = Type(\"String\")", "{V} And Not {V2}", "{V} > {V2}",
           "{P} = Undefined", "Not {V}.Property(\"{O}\")", "StrLen({P}) = 0",
           "{V} <= {N} Or {V2} = Undefined", "{V}.Find({P}) <> Undefined"});
    // Follows the rules of the Russian statements but is a shorter list, so equal positions do not
    // match. Some details change with the language: the key inside NStr is en instead of ru, and
    // the number format is written NFD and NG where the Russian one has ЧДЦ and ЧГ, in both cases
    // two decimals without digit grouping.
    e.statements = L({
        "{V} = {V2};",
        "{V} = 0;",
        "{V} = New Array;",
        "{V} = New Structure(\"{O}, {O2}\");",
        "{V} = New ValueTable;",
        "{V}.Columns.Add(\"{O}\", New TypeDescription(\"Number\"));",
        "{V} = {V2}.Get({P});",
        "{V} = {V} + {V2}.Quantity;",
        "{V} = StrTemplate(NStr(\"en = '{S}: %1'\"), {P});",
        "{V} = BegOfDay(CurrentSessionDate());",
        "{V} = String({V2});",
        "{V} = Undefined;",
        "{V} = Common.ObjectAttributeValue({P}, \"{O}\");",
        "{V}.Add({V2});",
        "{V}.Insert(\"{O}\", {P});",
        "Common.MessageToUser(NStr(\"en = '{S}'\"));",
        "FillPropertyValues({V}, {P});",
        "{V}.Write();",
        "{V} = Round({V2} * {N} / 100, 2);",
        "{V} = StrFind({P}, \"{O}\");",
        "{V} = {V2}.Count();",
        "{V} = Catalogs.{O}.FindByDescription({P});",
        "{V}.Filter.{O}.Set({P});",
        "{V} = Format({V2}, \"NFD=2; NG=0\");",
        "{V} = StrSplit({P}, \";\", False);",
        "{V}.GroupBy(\"{O}\", \"{O2}\");",
        "{V}.Sort(\"{O} Desc\");",
    });
    // Again the first entry consists of two joined literals, which makes three statements in the
    // list and not four. The empty places between the commas are optional arguments left out of
    // the call.
    e.exceptStatements = L({
        "WriteLogEvent(NStr(\"en = '{S}'\"), EventLogLevel.Error, , , "
        "DetailErrorDescription(ErrorInfo()));",
        "Raise;",
        "{V} = Undefined;",
    });
    e.whileHeads = L({"Selection.Next()", "{V} < {N}", "Not {V}", "{V}.Next()"});
    e.comments =
        L({"Fill the balance table", "Check the required attributes", "Read the register data",
           "Kept for compatibility", "Default values", "Build the query text", "Group by product",
           "Do not call in a transaction!", "Runs at server", "Recalculate amounts by rate"});
    e.messages = L({"The field is not filled", "Cannot write the object", "Not enough stock",
                    "File not found", "Data exchange error", "Access denied", "Done"});
    // The two register entries take the query parameter &Date in parentheses; the other four name
    // ordinary tables and take none.
    e.queryTables = L({"Catalog.Products", "Document.SalesInvoice",
                       "AccumulationRegister.StockBalance.Balance(&Date)",
                       "InformationRegister.ExchangeRates.SliceLast(&Date)",
                       "Catalog.Counterparties", "Catalog.Warehouses"});
    // As in Russian, one name serves as both field and alias, so an entry with a dot or a space
    // would give an invalid alias.
    e.queryFields =
        L({"Product", "Quantity", "Amount", "Warehouse", "Counterparty", "Company", "Ref",
           "Description", "Code", "Date", "Price", "Period", "QuantityBalance", "AmountTurnover"});
    // Two templates, with the same bars and repeated marks as the Russian ones. They differ in
    // where the result goes: the first assigns the fixed name Selection and reads row by row, the
    // second unloads the whole result into the variable put for {V}.
    e.queries = L({
        "Query = New Query;\n"
        "Query.Text =\n"
        "\"SELECT\n"
        "|\tT.{F} AS {F},\n"
        "|\tSUM(T.{F2}) AS {F2}\n"
        "|FROM\n"
        "|\t{T} AS T\n"
        "|WHERE\n"
        "|\tT.{F} = &{P}\n"
        "|GROUP BY\n"
        "|\tT.{F}\";\n"
        "Query.SetParameter(\"{P}\", {P});\n"
        "Selection = Query.Execute().Select();",
        "Query = New Query(\n"
        "\"SELECT TOP 1\n"
        "|\tT.Ref AS Ref\n"
        "|FROM\n"
        "|\t{T} AS T\n"
        "|WHERE\n"
        "|\tNOT T.DeletionMark\n"
        "|\tAND T.{F} IN (&{P})\n"
        "|ORDER BY\n"
        "|\tT.{F2} DESC\");\n"
        "Query.SetParameter(\"{P}\", {P});\n"
        "{V} = Query.Execute().Unload();",
    });
    // Whole sentences, so they can be appended to a description in the same way as the Russian
    // ones.
    e.descriptionTails =
        L({"Runs at server.", "Used by the data exchange.", "Does not change its parameters.",
           "Raises an exception on error.", "Works in the thin client and the web client."});
    return e;
}

// Puts the two language halves together and adds the lists that belong to no single language. It
// converts everything anew on each call, which is why Get keeps the result.
GeneratorVocabulary Build() {
    GeneratorVocabulary v;
    v.russian = Russian();
    v.english = English();
    // Titles for people to read, with spaces and hyphens, so they are not usable as identifiers.
    // The last four are English, which puts both alphabets into one list, for instance when topics
    // are sorted by name.
    v.topicThemes = L({"Работа с файлами",
                       "Запросы и выборки",
                       "Печатные формы",
                       "Обмен данными",
                       "HTTP-сервисы и веб-клиенты",
                       "Работа со строками",
                       "Дата и время",
                       "Коллекции значений",
                       "Табличные документы",
                       "Регистры накопления",
                       "Регистры сведений",
                       "Проведение документов",
                       "Права и пользователи",
                       "Фоновые задания",
                       "Работа с XML",
                       "Работа с JSON",
                       "Электронная почта",
                       "Управляемые формы",
                       "Справочники",
                       "Документы",
                       "Отчеты и СКД",
                       "Математика",
                       "Криптография",
                       "Администрирование",
                       "Журнал регистрации",
                       "Расширения конфигурации",
                       "Тестирование",
                       "Интеграция с внешними системами",
                       "Работа с COM-объектами",
                       "Сжатие и архивы",
                       "Ценообразование",
                       "Складской учет",
                       "Взаиморасчеты",
                       "Бухгалтерский учет",
                       "Зарплата и кадры",
                       "Банк и касса",
                       "Unit tests",
                       "Common utilities",
                       "String functions",
                       "Data exchange"});
    // Short additions to a theme, mostly in lower case because they are not meant to begin a
    // title.
    v.topicQualifiers = L({"основы", "примеры", "оптимизация", "клиент", "сервер", "устаревшее",
                           "БСП", "8.2", "8.3", "расширенные приемы", "шаблоны", "отладка"});
    // Written as readable Russian terms, some of two words, whereas the English list below has
    // single words joined by capitals. The lists have nine and five entries, so an index for one
    // may be out of range for the other.
    v.groupKinds = L({"Общий модуль", "Справочник", "Документ", "Обработка", "Отчет",
                      "Регистр сведений", "Регистр накопления", "План обмена", "Модуль формы"});
    v.groupKindsEnglish = L({"CommonModule", "Catalog", "Document", "DataProcessor", "Report"});
    // Object names in the form of identifiers, without spaces, unlike the topic themes. The last
    // six are English, and names such as HTTPКлиент mix both alphabets within one word.
    v.groupObjects = L({"Номенклатура",
                        "Контрагенты",
                        "РаботаСФайлами",
                        "ОбщегоНазначения",
                        "РеализацияТоваровУслуг",
                        "ПоступлениеТоваровУслуг",
                        "Склады",
                        "ЦеныНоменклатуры",
                        "КурсыВалют",
                        "ТоварыНаСкладах",
                        "Продажи",
                        "ОбменДанными",
                        "Пользователи",
                        "ЗагрузкаДанных",
                        "ВыгрузкаДанных",
                        "СтроковыеФункции",
                        "РаботаСДатами",
                        "ПечатьДокументов",
                        "HTTPКлиент",
                        "JSONСериализация",
                        "ЭлектроннаяПочта",
                        "ФоновыеЗадания",
                        "Криптография",
                        "ЖурналРегистрации",
                        "КонтактнаяИнформация",
                        "Организации",
                        "Валюты",
                        "ДоговорыКонтрагентов",
                        "ЗаказКлиента",
                        "СчетНаОплату",
                        "Сотрудники",
                        "Подразделения",
                        "АрхивФайлов",
                        "ОтчетыСКД",
                        "УправлениеДоступом",
                        "ЗапросыИВыборки",
                        "КоллекцииЗначений",
                        "ТабличныйДокумент",
                        "ЮнитТесты",
                        "Products",
                        "Counterparties",
                        "FilesOperations",
                        "CommonUse",
                        "StringFunctions",
                        "DataExchange"});
    // Endings to be joined directly to an object name: ОбщегоНазначения and КлиентСервер give
    // ОбщегоНазначенияКлиентСервер.
    v.groupVariants = L({"", "", "", "Клиент", "Сервер", "ВызовСервера", "ПовтИсп", "КлиентСервер",
                         "Переопределяемый", "Служебный"});
    // Deliberately uneven forms: surnames with and without initials, first names and Latin login
    // names. One entry holds the letter ё, which CP1251 keeps outside the unbroken run from А to
    // я, so code that treats Cyrillic as a simple range meets an exception in this data.
    v.authors = L({"Иванов И.И.", "Петров",     "Сидорова А.", "Кузнецов Д.В.", "Смирнов",
                   "Волков А.",   "Орлова Е.",  "Морозов П.",  "Лебедев",       "Козлов С.",
                   "Новикова Т.", "Соколов М.", "Попов",       "Белов Н.",      "Григорьев",
                   "admin",       "dev1c",      "ivan.p",      "Алексей",       "Мария К.",
                   "Сергей В.",   "team-erp",   "Dmitry S.",   "Olga",          "Фёдоров Ю."});
    // Notes without a final full stop, in both languages; one contains a comma and an abbreviation
    // with a full stop of its own, so neither character marks the end of a remark.
    v.remarks = L({"Проверено на 8.3.22", "Требует доработки", "Устаревшая, см. новую версию",
                   "Только для управляемых форм", "Работает в тонком клиенте",
                   "Из типовой конфигурации", "Оптимизировано для больших таблиц",
                   "Вызывать только на сервере", "Tested on 8.3.24", "Legacy"});
    // Plural English folder names, one path component each and without separators, so that whoever
    // builds a path has to add them.
    v.modulePaths = L({"CommonModules", "Catalogs", "Documents", "DataProcessors", "Reports",
                       "InformationRegisters", "AccumulationRegisters"});
    return v;
}

}  // namespace

// Returns a reference to one shared object, so callers need no copy and must not release it. It
// stays valid until static objects are destroyed at the end of the program.
const GeneratorVocabulary& GeneratorVocabulary::Get() {
    // Built on the first call, not at program start, so commands that never ask for it do not pay
    // for the conversions. The language guarantees a single initialisation even when several
    // threads arrive together. If Build throws, the object counts as not initialised and the next
    // call tries again.
    static const GeneratorVocabulary vocabulary = Build();
    return vocabulary;
}

}  // namespace kodrun
