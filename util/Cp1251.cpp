/*
 * Converts text between CP1251 and UTF-8 and maps single characters either way. kHigh is the one
 * source for both directions: the forward table kUtf8 is worked out from it at compile time, and
 * the sorted reverse table is built from its lower half on first use. UTF-8 input passes through
 * DecodeUtf8 and then ByteFor, so the strict and the lossy conversion agree on what is malformed
 * and what has no byte. They differ only in their response: the strict one stops and reports the
 * offset, the lossy one writes '?' and goes on.
 */
#include "util/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace kodrun {

namespace {

// Characters of bytes 0x80-0xFF. 0x98 maps to U+0098 (see the header).
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// UTF-8 bytes of every CP1251 byte: up to 3 bytes and their count.
struct Utf8Entry {
    char bytes[3];
    std::uint8_t length;
};

// Covers one to three bytes, enough because no character in kHigh lies above U+FFFF. Byte 0x88 is
// U+20AC and becomes E2 82 AC.
constexpr Utf8Entry EncodeEntry(char32_t cp) {
    Utf8Entry e{{0, 0, 0}, 0};
    if (cp < 0x80) {
        e.bytes[0] = static_cast<char>(cp);
        e.length = 1;
    } else if (cp < 0x800) {
        e.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        e.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        e.length = 2;
    } else {
        e.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        e.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        e.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        e.length = 3;
    }
    return e;
}

constexpr std::array<Utf8Entry, 256> MakeUtf8Table() {
    std::array<Utf8Entry, 256> t{};
    for (int b = 0; b < 256; ++b) {
        t[b] = EncodeEntry(b < 0x80 ? static_cast<char32_t>(b) : kHigh[b - 0x80]);
    }
    return t;
}

constexpr std::array<Utf8Entry, 256> kUtf8 = MakeUtf8Table();

// The reverse map of bytes 0x80-0xBF (0xC0-0xFF are the contiguous U+0410-U+044F), sorted by
// character.
struct ReverseEntry {
    char16_t codePoint;
    unsigned char byte;
};

// 64 entries are enough because ByteFor computes bytes 0xC0-0xFF by offset. The sort is required
// by the binary search there.
std::array<ReverseEntry, 64> MakeReverse() {
    std::array<ReverseEntry, 64> r{};
    for (int i = 0; i < 64; ++i) {
        r[i] = ReverseEntry{kHigh[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(r.begin(), r.end(), [](const ReverseEntry& a, const ReverseEntry& b) {
        return a.codePoint < b.codePoint;
    });
    return r;
}

const std::array<ReverseEntry, 64>& Reverse() {
    static const std::array<ReverseEntry, 64> table = MakeReverse();
    return table;
}

// The CP1251 byte of a character, or -1.
int ByteFor(char32_t cp) {
    if (cp < 0x80)
        return static_cast<int>(cp);
    // U+0416 gives 0xC0 + 6 = 0xC6.
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(0xC0 + (cp - 0x0410));
    const auto& rev = Reverse();
    // lower_bound finds the first entry not below cp, which may be a different character or the
    // end, hence both checks after it. U+0401 is found with byte 0xA8.
    auto it = std::lower_bound(rev.begin(), rev.end(), cp,
                               [](const ReverseEntry& e, char32_t c) { return e.codePoint < c; });
    if (it != rev.end() && it->codePoint == cp)
        return it->byte;
    return -1;
}

// Decodes one UTF-8 character at s[i]; returns its length, or 0 when malformed.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to s[i + len - 1].
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and values
    // past U+10FFFF are not characters either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

void AppendUtf8FromCp1251(std::string_view cp1251, std::string& out) {
    // Two bytes per character is an estimate that fits Cyrillic letters; three-byte characters can
    // still make the string grow.
    out.reserve(out.size() + cp1251.size() * 2);
    for (char c : cp1251) {
        // Without the cast, a signed char from 0x80 up would give a negative index.
        const Utf8Entry& e = kUtf8[static_cast<unsigned char>(c)];
        // The length is passed because the bytes have no terminator, and byte 0 is itself a
        // one-byte character.
        out.append(e.bytes, e.length);
    }
}

std::string Utf8FromCp1251(std::string_view cp1251) {
    std::string out;
    AppendUtf8FromCp1251(cp1251, out);
    return out;
}

// On false, out keeps what was converted before the failing character, and failure, which may be
// null, gets that character's byte offset in utf8. The input must not be a view of out, which is
// emptied first.
bool Cp1251FromUtf8(std::string_view utf8, std::string& out, Cp1251Failure* failure) {
    out.clear();
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            if (failure)
                *failure = Cp1251Failure{Cp1251Failure::Kind::InvalidUtf8, i, 0};
            return false;
        }
        const int byte = ByteFor(cp);
        if (byte < 0) {
            if (failure)
                *failure = Cp1251Failure{Cp1251Failure::Kind::NotInCodePage, i, cp};
            return false;
        }
        out.push_back(static_cast<char>(byte));
        i += len;
    }
    return true;
}

std::string Cp1251FromUtf8Lossy(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        const int byte = ByteFor(cp);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        i += len;
    }
    return out;
}

char16_t Cp1251Char(unsigned char byte) {
    return byte < 0x80 ? static_cast<char16_t>(byte) : kHigh[byte - 0x80];
}

// Returns -1 when there is no byte; 0 is a valid result, for U+0000.
int Cp1251Byte(char32_t codePoint) {
    return ByteFor(codePoint);
}

std::string CodePointName(char32_t codePoint) {
    char buf[16];
    // Pads to at least four digits: U+0416, but U+1F600. Even eight digits fit the buffer.
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(codePoint));
    return buf;
}

}  // namespace kodrun
