#include "exchange/UserText.h"

#include <QStringDecoder>
#include <algorithm>

#include "util/Cp1251.h"

namespace kodrun {

// Both directions go through the project's one CP1251 table (util/Cp1251.h); the grid converts
// every visible cell on demand, so a conversion is a table lookup per character.
QString FromCp1251(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        *out++ = QChar(Cp1251Char(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string ToCp1251(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p != end) {
        const char16_t unit = p->unicode();
        ++p;
        // A character outside the BMP is one character, so one '?'.
        if (QChar::isHighSurrogate(unit) && p != end && p->isLowSurrogate()) {
            ++p;
            bytes.push_back('?');
            continue;
        }
        const int byte = Cp1251Byte(unit);
        bytes.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return bytes;
}

QString FromErrorBytes(std::string_view bytes) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text =
            utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (!utf8.hasError()) {
            return text;
        }
    }
    return FromCp1251(bytes);
}

}  // namespace kodrun
