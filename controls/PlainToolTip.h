#pragma once
// Tool-tips of texts that come from data: shown as plain text whatever they hold.
#include <QString>

namespace kodrun {

// The rich text that QToolTip shows as exactly `text`: markup characters escaped, blanks and
// line breaks kept, no line broken where the text has none. An empty text gives an empty
// string (no tool-tip).
QString PlainToolTip(const QString& text);

}  // namespace kodrun
