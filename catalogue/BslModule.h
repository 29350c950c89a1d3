#pragma once
// The routines of one 1C module: where each procedure and function begins and ends, its
// declaration, its description and its region. Works on CP1251 text (see BslLexer.h), so
// keywords inside strings and comments, member names such as Запрос.Выполнить, regions,
// preprocessor lines and declarations over several lines never move a routine's boundaries.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kodrun {

struct BslRoutine {
    // The bare name as written ("ПолучитьДанные").
    std::string name;
    // The declaration on one line: from "Асинх", "Процедура" or "Функция" (either spelling)
    // through the parameter list and "Экспорт"; the lines of a declaration over several lines
    // are joined with one blank, comments left out.
    std::string declaration;
    // The routine's lines: the directive and annotation lines right above the declaration
    // (&НаСервере, &Перед("...")) through the line of its end keyword, CR LF between lines and
    // none after the last one.
    std::string text;
    // The comment lines right above the declaration (among the directive lines, up to a blank
    // line, a code line, a preprocessor line or the start of the module), each without its
    // leading "//" and one blank after it, CR LF between lines; empty when there are none.
    std::string info;
    // The name of the innermost #Область / #Region open at the declaration; empty outside any.
    std::string region;
    std::size_t firstLine = 0;        // 1-based line numbers in the module
    std::size_t declarationLine = 0;  // the line of the first declaration keyword
    std::size_t lastLine = 0;
    // False when the module ended, or another declaration began, before the end keyword
    // ("КонецПроцедуры" / "КонецФункции"): the routine then ends at the last non-blank line
    // before that point.
    bool complete = true;
};

// The routines of a module in source order. A line break is CR, LF or CR LF.
std::vector<BslRoutine> SplitBslModule(std::string_view cp1251);

}  // namespace kodrun
