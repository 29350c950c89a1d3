#include "exchange/UserText.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <utility>

#include "util/Error.h"

namespace kodrun {

namespace {

// Both directions as tables, built once from Qt's windows-1251 codec: a byte decodes to one
// UTF-16 unit (0x98, unassigned in the code page, decodes to U+0098 and round-trips), and the
// upper half is looked up by binary search when encoding. The grid converts every visible cell
// on demand, so conversions must cost next to nothing.
struct Cp1251Tables {
    std::array<char16_t, 256> toUnicode{};
    // Units of the bytes 0x80..0xFF, sorted by unit, with their byte.
    std::array<std::pair<char16_t, unsigned char>, 128> upperHalf{};
    bool lowerHalfIsAscii = true;

    Cp1251Tables() {
        QStringDecoder decoder("windows-1251");
        if (!decoder.isValid()) {
            throw Error("The windows-1251 text codec is not available in this Qt build");
        }
        char bytes[256];
        for (int b = 0; b < 256; ++b) {
            bytes[b] = static_cast<char>(b);
        }
        const QString text = decoder.decode(QByteArrayView(bytes, 256));
        if (decoder.hasError() || text.size() != 256) {
            throw Error("The windows-1251 text codec does not map every byte to one character");
        }
        for (int b = 0; b < 256; ++b) {
            toUnicode[b] = text[b].unicode();
            if (b < 0x80 && toUnicode[b] != b) {
                lowerHalfIsAscii = false;
            }
        }
        for (int b = 0x80; b < 256; ++b) {
            upperHalf[b - 0x80] = {toUnicode[b], static_cast<unsigned char>(b)};
        }
        std::sort(upperHalf.begin(), upperHalf.end());
    }

    char encode(char16_t unit) const {
        if (unit < 0x80 && lowerHalfIsAscii) {
            return static_cast<char>(unit);
        }
        const auto it = std::lower_bound(upperHalf.begin(), upperHalf.end(),
                                         std::pair<char16_t, unsigned char>{unit, 0});
        if (it != upperHalf.end() && it->first == unit) {
            return static_cast<char>(it->second);
        }
        if (!lowerHalfIsAscii) {
            for (int b = 0; b < 0x80; ++b) {
                if (toUnicode[b] == unit) {
                    return static_cast<char>(b);
                }
            }
        }
        return '?';
    }
};

const Cp1251Tables& Tables() {
    static const Cp1251Tables tables;
    return tables;
}

}  // namespace

QString FromCp1251(std::string_view bytes) {
    const Cp1251Tables& tables = Tables();
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        *out++ = QChar(tables.toUnicode[static_cast<unsigned char>(c)]);
    }
    return text;
}

std::string ToCp1251(const QString& text) {
    const Cp1251Tables& tables = Tables();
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
        bytes.push_back(tables.encode(unit));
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
