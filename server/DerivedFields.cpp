/*
 * Computes a function's sort name and its identifier from other fields of the record. The name is
 * found by upper-casing the text, skipping past a keyword and cutting at the bracket; the
 * identifier is a hash of the number's text form.
 */
#include "server/DerivedFields.h"

#include <xxhash.h>

#include <array>
#include <cstdio>

#include "util/StringUtils.h"

namespace kodrun::server {

namespace {

// Upper-case forms of the keywords that introduce a routine (CP1251).
constexpr std::array<std::string_view, 4> kKeywords = {
    "\xD4\xD3\xCD\xCA\xD6\xC8\xDF",          // ФУНКЦИЯ
    "\xCF\xD0\xCE\xD6\xC5\xC4\xD3\xD0\xC0",  // ПРОЦЕДУРА
    "FUNCTION",
    "PROCEDURE",
};

// In CP1251 the letters А to я fill 0xC0 to 0xFF, while Ё and ё stand apart at 0xA8 and 0xB8.
bool IsWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' ||
           b >= 0xC0 || b == 0xA8 || b == 0xB8;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Position just after the first keyword that stands as a word followed by a blank.
std::size_t AfterKeyword(const std::string& upper) {
    for (std::size_t p = 0; p < upper.size(); ++p) {
        // A keyword inside a longer word does not count: in "MYFUNCTION X" the Y before it rules
        // it out.
        if (p > 0 && IsWordByte(upper[p - 1])) {
            continue;
        }
        for (std::string_view keyword : kKeywords) {
            const std::size_t end = p + keyword.size();
            if (upper.compare(p, keyword.size(), keyword) == 0 && end < upper.size() &&
                IsBlank(upper[end])) {
                return end;
            }
        }
    }
    // No keyword: the name starts at the beginning of the text.
    return 0;
}

}  // namespace

std::string DeriveFuncName0(std::string_view funcName) {
    std::string upper(funcName);
    // Comes before the search because kKeywords holds upper-case forms only.
    UpperInPlace(upper);
    std::string_view rest(upper);
    // "Function Foo(a)" is now "FUNCTION FOO(A)"; the keyword ends at 8, leaving " FOO(A)", which
    // is cut to " FOO" and trimmed to "FOO". Without a bracket, find() gives npos and substr()
    // keeps everything.
    rest.remove_prefix(AfterKeyword(upper));
    rest = rest.substr(0, rest.find('('));
    return std::string(TrimBlanks(rest));
}

std::string IdThisFromCode(double code) {
    char text[32];
    // 17 significant digits tell any two different doubles apart; a whole number such as 42 is
    // written as "42". Changing the format would change the identifiers.
    const int n = std::snprintf(text, sizeof text, "%.17g", code);
    const XXH64_hash_t hash = XXH64(text, static_cast<std::size_t>(n), 0);
    char out[17];
    std::snprintf(out, sizeof out, "%016llX", static_cast<unsigned long long>(hash));
    return out;
}

}  // namespace kodrun::server
