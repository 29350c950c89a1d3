/*
 * Finds a font family that can write Cyrillic and makes fonts of a fixed pixel height from it.
 * FormFont and FuncTextFont each run CyrillicFamily once and keep the name in a local static, so a
 * family installed later is noticed only after a restart. The QFont itself is built anew on each
 * call, and the caller may change its copy freely.
 */
#include "ui/FormFonts.h"

#include <QFontDatabase>

namespace kodrun {

namespace {

bool WritesCyrillic(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic);
}

QFont SizedFont(const QString& family, int pixelHeight, QFont::StyleHint hint) {
    QFont font(family);
    font.setStyleHint(hint);
    // The sizes are given in pixels so that the window keeps its proportions whatever the
    // screen's resolution reports.
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace

// An installed family without Cyrillic is passed over like a missing one. The name comes back as
// the list spells it, since the comparison ignores case.
QString CyrillicFamily(const QStringList& wanted, const QStringList& fallbacks, bool fixedPitch) {
    const QStringList installed = QFontDatabase::families();
    for (const QStringList* list : {&wanted, &fallbacks}) {
        for (const QString& family : *list) {
            if (installed.contains(family, Qt::CaseInsensitive) && WritesCyrillic(family))
                return family;
        }
    }
    const QFont system = QFontDatabase::systemFont(fixedPitch ? QFontDatabase::FixedFont
                                                              : QFontDatabase::GeneralFont);
    // The system font is taken for its script alone; its pitch is not checked again.
    if (WritesCyrillic(system.family()))
        return system.family();
    // Any family that writes Cyrillic, of the right pitch where one exists.
    const QStringList cyrillic = QFontDatabase::families(QFontDatabase::Cyrillic);
    for (const QString& family : cyrillic) {
        if (QFontDatabase::isFixedPitch(family) == fixedPitch)
            return family;
    }
    // With no family of the right pitch, a Cyrillic one of the wrong pitch is preferred; with no
    // Cyrillic at all, the system family is returned.
    return cyrillic.isEmpty() ? system.family() : cyrillic.front();
}

QFont FormFont() {
    static const QString family =
        CyrillicFamily({QStringLiteral("MS Sans Serif")},
                       {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"),
                        QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"),
                        QStringLiteral("FreeSans")},
                       false);
    return SizedFont(family, 11, QFont::SansSerif);
}

QFont FuncTextFont() {
    static const QString family =
        CyrillicFamily({QStringLiteral("Courier New")},
                       {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                        QStringLiteral("Noto Sans Mono"), QStringLiteral("FreeMono")},
                       true);
    return SizedFont(family, 13, QFont::Monospace);
}

}  // namespace kodrun
