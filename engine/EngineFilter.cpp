/*
 * Turns filter text into a field name and a number, or into nullopt when the text is blank, by
 * splitting at the first equals sign and trimming spaces around both parts. The name is checked
 * for its characters only, not against a set's fields. Malformed text raises an error that quotes
 * it untrimmed.
 */
#include "engine/EngineFilter.h"

#include <charconv>

#include "util/Error.h"

namespace kodrun {

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool IsNameChar(char c, bool first) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (!first && c >= '0' && c <= '9');
}

}  // namespace

std::optional<EngineFilterCondition> ParseFilterExpression(std::string_view text) {
    const std::string_view whole = TrimBlanks(text);
    if (whole.empty())
        return std::nullopt;
    auto invalid = [&]() { return Error("Invalid filter expression '" + std::string(text) + "'"); };
    const auto eq = whole.find('=');
    if (eq == std::string_view::npos)
        throw invalid();
    const std::string_view name = TrimBlanks(whole.substr(0, eq));
    std::string_view number = TrimBlanks(whole.substr(eq + 1));
    if (name.empty())
        throw invalid();
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!IsNameChar(name[i], i == 0))
            throw invalid();
    }
    // Only this copy loses its sign, so number keeps its minus for the conversion. The digit check
    // on it also stops "1.5", "1e3" and "inf", which from_chars would take, and a second equals
    // sign.
    std::string_view digits = number;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    if (digits.empty())
        throw invalid();
    for (char c : digits) {
        if (c < '0' || c > '9')
            throw invalid();
    }
    if (number.front() == '+')
        number.remove_prefix(1);
    EngineFilterCondition cond;
    cond.field = std::string(name);
    // from_chars rounds a long digit string to the nearest float; whole numbers up to 2^53
    // (every key) are exact.
    const auto r = std::from_chars(number.data(), number.data() + number.size(), cond.value);
    // A digit string too large for a double sets ec and raises as well.
    if (r.ec != std::errc() || r.ptr != number.data() + number.size())
        throw invalid();
    return cond;
}

}  // namespace kodrun
