#include "controls/PlainToolTip.h"

namespace kodrun {

QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return QString();
    }
    // QToolTip guesses whether a text is rich; wrapping it in a paragraph makes the guess
    // certain, and the escaping makes every character show as itself.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

}  // namespace kodrun
