/*
 * Builds three small packets from literal rows, saves them as binary files and turns packets into
 * text for comparison. Each cell of a row is a variant, and BuildPacket picks the setter from the
 * alternative it holds, so the C++ type written in a row has to suit the field at that position.
 * Texts pass through Cp before they enter a row, and Dump gives the stored bytes back without
 * converting them.
 */
#include "tests/support/CatalogueFixture.h"

#include <cstdio>

#include "server/CatalogueTables.h"
#include "util/Cp1251.h"

namespace kodrun::test {

using server::CatalogueTable;
using server::TableInfo;

std::string Cp(const std::string& utf8) {
    return Cp1251FromUtf8Lossy(utf8);
}

// Cells are matched to fields by position: row[0] goes to field 0, and so on. A std::monostate
// cell calls no setter, and neither do fields past the end of a shorter row. Numbers have to be
// written as 3.0, not 3, to select the double alternative.
Packet BuildPacket(const std::vector<FieldDef>& fields, const std::vector<Row>& rows) {
    PacketBuilder builder(fields);
    for (const Row& row : rows) {
        builder.beginRecord();
        for (std::size_t f = 0; f < row.size(); ++f) {
            const Value& v = row[f];
            if (const auto* d = std::get_if<double>(&v)) {
                builder.setFloat(f, *d);
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                builder.setText(f, *s);
            } else if (const auto* days = std::get_if<DateDays>(&v)) {
                builder.setDate(f, *days);
            }
        }
        builder.endRecord();
    }
    return builder.finish();
}

// The names must match exactly, including case, and a name that matches no field changes nothing.
// The remaining fields keep their order, so rows for the result simply leave out the dropped
// columns.
std::vector<FieldDef> FieldsWithout(const std::vector<FieldDef>& fields,
                                    const std::vector<std::string>& names) {
    std::vector<FieldDef> out;
    for (const FieldDef& f : fields) {
        bool drop = false;
        for (const std::string& n : names) {
            drop = drop || f.name == n;
        }
        if (!drop) {
            out.push_back(f);
        }
    }
    return out;
}

// The records link by code: function 1001 belongs to group 100 and topic 10, while 1004 and 1005
// share group 400 of topic 30. Topics are stored numbered 3, 1, 2, so record order differs from
// their numbering. The function dates cover an unset value, -1 and 0; day 0 is a value that is
// set, unlike std::monostate.
SmallCatalogue MakeSmallCatalogue() {
    SmallCatalogue c;
    c.top =
        BuildPacket(TableInfo(CatalogueTable::Topics).fields,
                    {{3.0, 30.0, Cp("Строки")}, {1.0, 10.0, Cp("Даты")}, {2.0, 20.0, Cp("Файлы")}});
    c.obj =
        BuildPacket(TableInfo(CatalogueTable::Groups).fields, {{2.0, 200.0, 10.0, Cp("Разбор")},
                                                               {1.0, 100.0, 10.0, Cp("Календарь")},
                                                               {1.0, 300.0, 20.0, Cp("Пути")},
                                                               {1.0, 400.0, 30.0, Cp("Поиск")}});
    // NUMPP CODE CODEOBJ CODETOP FUNCNAME FUNCDATE FUNCVERS FUNCAUTHOR PRIM FUNCTEXT FUNCINFO
    c.func = BuildPacket(
        FieldsWithout(TableInfo(CatalogueTable::Functions).fields, {"FUNCNAME0", "IDTHIS"}),
        {{1.0, 1001.0, 100.0, 10.0, Cp("Функция НачалоМесяца(Дата) Экспорт"), DateDays{19000},
          std::string("1.0"), Cp("Иванов"), Cp("первый день"),
          Cp("Функция НачалоМесяца(Дата) Экспорт\r\n\tВозврат НачалоМесяца(Дата);\r\nКонецФункции"),
          Cp("Описание\r\nв две строки")},
         {2.0, 1002.0, 200.0, 10.0, Cp("Процедура Разобрать(Стр)"), std::monostate{},
          std::string("2.1"), std::string(), std::string(), Cp("Процедура Разобрать(Стр)"),
          std::string()},
         {3.0, 1003.0, 300.0, 20.0, Cp("Function ExtractPath(Name)"), DateDays{-1}, std::string(),
          std::string("Smith"), std::string(), std::string("Function ..."), std::string()},
         {4.0, 1004.0, 400.0, 30.0, Cp("Ёлка(x)"), DateDays{0}, std::string(), std::string(),
          std::string(), std::string(), std::string()},
         {5.0, 1005.0, 400.0, 30.0, Cp("асинх процедура Ждать()"), DateDays{20000}, std::string(),
          std::string(), std::string(), std::string(), std::string()}});
    return c;
}

void WriteCatalogueFiles(const SmallCatalogue& catalogue, const std::string& dir) {
    WritePacketFile(dir + "/Top.cds", catalogue.top, PacketForm::Binary);
    WritePacketFile(dir + "/Obj.cds", catalogue.obj, PacketForm::Binary);
    WritePacketFile(dir + "/Func.cds", catalogue.func, PacketForm::Binary);
}

std::string Dump(const Packet& packet) {
    std::string out;
    for (const FieldDef& f : packet.fields()) {
        out += f.name + "|";
    }
    out += "\n";
    for (std::size_t r = 0; r < packet.recordCount(); ++r) {
        for (std::size_t f = 0; f < packet.fields().size(); ++f) {
            // Null is tested before the kind, so no value is read from an empty cell. The "~"
            // keeps null apart from an empty text, which leaves nothing before the "|".
            if (packet.isNull(r, f)) {
                out += "~|";
                continue;
            }
            // The longest "%.17g" result, such as -1.7976931348623157e+308, takes 24 characters
            // and the terminator, so 32 is enough. Seventeen significant digits keep two different
            // doubles from printing alike.
            char buf[32];
            switch (packet.fields()[f].kind) {
                case FieldKind::Float:
                    std::snprintf(buf, sizeof buf, "%.17g", packet.floatValue(r, f));
                    out += buf;
                    break;
                case FieldKind::Date:
                    // The prefix separates a date from a number: day 19000 prints as d19000, the
                    // double 19000.0 as 19000.
                    out += "d" + std::to_string(packet.dateValue(r, f));
                    break;
                default:
                    out += std::string(packet.textValue(r, f));
                    break;
            }
            out += "|";
        }
        out += "\n";
    }
    return out;
}

}  // namespace kodrun::test
