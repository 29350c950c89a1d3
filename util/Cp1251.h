#pragma once
// Exact conversion between CP1251 (the catalogue's single-byte text) and UTF-8, driven by
// the fixed 256-entry table of the code page. Bytes 0x00-0x7F are ASCII. Byte 0x98 has no
// character in CP1251; it is mapped to U+0098 (the C1 control of the same value) both ways,
// as Windows' own conversion does, so that every byte value survives a round trip.
#include <cstddef>
#include <string>
#include <string_view>

namespace kodrun {

// Appends the UTF-8 form of CP1251 text to `out`. Never fails.
void AppendUtf8FromCp1251(std::string_view cp1251, std::string& out);
std::string Utf8FromCp1251(std::string_view cp1251);

// Why a UTF-8 text could not be converted.
struct Cp1251Failure {
    enum class Kind { None, NotInCodePage, InvalidUtf8 };
    Kind kind = Kind::None;
    std::size_t offset = 0;  // byte offset of the offending character in the UTF-8 input
    char32_t codePoint = 0;  // NotInCodePage: the character
};

// Converts UTF-8 text to CP1251 into `out` (replacing its contents). Returns false at the
// first character the code page cannot hold, or at malformed UTF-8, and fills `failure`.
bool Cp1251FromUtf8(std::string_view utf8, std::string& out, Cp1251Failure* failure = nullptr);

// For messages: CP1251 text with '?' for every character the code page cannot hold (and for
// every malformed UTF-8 byte).
std::string Cp1251FromUtf8Lossy(std::string_view utf8);

// The character of one CP1251 byte (a UTF-16 unit: every character of the code page is in
// the Basic Multilingual Plane). Never fails.
char16_t Cp1251Char(unsigned char byte);
// The CP1251 byte of a character, or -1 when the code page cannot hold it.
int Cp1251Byte(char32_t codePoint);

// "U+4E2D" (at least four hex digits).
std::string CodePointName(char32_t codePoint);

}  // namespace kodrun
