#pragma once
// The filter expressions a record set understands: "FIELD=integer" (blanks around the parts
// allowed), or an empty expression (no condition).
#include <optional>
#include <string>
#include <string_view>

namespace kodrun {

struct EngineFilterCondition {
    std::string field;  // as written; matched against the set's fields without letter case
    double value = 0;   // the integer taken as a float (rounded to nearest if it has more
                        // digits than a float holds)
};

// Empty (or blank) expression: nullopt. Raises kodrun::Error("Invalid filter expression
// '<text>'") for anything else that is not of the form.
std::optional<EngineFilterCondition> ParseFilterExpression(std::string_view text);

}  // namespace kodrun
