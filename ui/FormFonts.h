#pragma once
// The window's fonts: "MS Sans Serif" 8 points for the controls and "Courier New" 10 points
// for the function text. Where a family is not installed, a sans-serif (or monospace) family
// that holds Cyrillic takes its place at the same size.
#include <QFont>
#include <QString>
#include <QStringList>

namespace kodrun {

// The first of `wanted` that is installed and writes Cyrillic, else the first installed
// family of `fallbacks` that writes Cyrillic, else the system's general (or fixed) font family.
QString CyrillicFamily(const QStringList& wanted, const QStringList& fallbacks, bool fixedPitch);

QFont FormFont();      // "MS Sans Serif" 8 pt (11 pixels high) or its stand-in
QFont FuncTextFont();  // "Courier New" 10 pt (13 pixels high) or its stand-in

}  // namespace kodrun
