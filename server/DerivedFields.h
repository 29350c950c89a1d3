#pragma once
// Values the server fills in when an imported catalogue lacks them.
#include <string>
#include <string_view>

namespace kodrun::server {

// The sort key of a function: the bare routine name of FUNCNAME, upper-cased by the CP1251
// table. The name is the word after the first keyword "Функция", "Процедура", "Function" or
// "Procedure" (any letter case, as a whole word followed by a blank) up to "(", trimmed of
// blanks and tabs; without a keyword it is FUNCNAME up to "(", trimmed. CP1251 bytes.
std::string DeriveFuncName0(std::string_view funcName);

// IDTHIS of a function: 16 upper-case hex digits of the XXH64 hash (seed 0) of its CODE
// written with "%.17g", so the same CODE always gives the same IDTHIS.
std::string IdThisFromCode(double code);

}  // namespace kodrun::server
