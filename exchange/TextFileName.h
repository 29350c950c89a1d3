#pragma once
// The file name the save dialog proposes for a function's text.
#include <QString>

namespace kodrun {

// The routine's name taken from a function's FUNCNAME, plus ".txt": the word after the first
// "Процедура", "Функция", "Procedure" or "Function" (in any letter case, as a whole word), up
// to the bracket of its parameters; annotations or "Экспорт" around it do not matter. Without
// such a keyword, a text that is one word before its bracket names itself. A word is a run of
// letters, digits and "_", so the name never holds a folder separator or another character a
// file name cannot have. Anything else gives an empty string: the dialog proposes no name.
QString ProposedTextFileName(const QString& functionName);

}  // namespace kodrun
