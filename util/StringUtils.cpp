/*
 * Trims blanks and upper-cases CP1251 text byte by byte; the in-place functions do the work and
 * the copying forms wrap them.
 */
#include "util/StringUtils.h"

namespace {

constexpr char kBlank = ' ';

}  // namespace

void TrimRightInPlace(std::string& s) {
    while (!s.empty() && s.back() == kBlank)
        s.pop_back();
}

void TrimLeftInPlace(std::string& s) {
    std::string::size_type n = 0;
    while (n < s.size() && s[n] == kBlank)
        ++n;
    s.erase(0, n);
}

void TrimInPlace(std::string& s) {
    TrimRightInPlace(s);
    TrimLeftInPlace(s);
}

void UpperCharCp1251(char& c) {
    // Where char is signed, bytes from 0x80 up are negative and would fail these comparisons. As
    // unsigned, 0xE4 becomes 0xC4.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xE0)  // Russian a..ya (0xE0..0xFF) -> A..YA (0xC0..0xDF)
        c = static_cast<char>(b - 0x20);
    else if (b == 0xB8)  // yo -> YO
        c = static_cast<char>(0xA8);
    else if (b >= 'a' && b <= 'z')
        c = static_cast<char>(b - 0x20);
}

void UpperInPlace(std::string& s) {
    for (char& c : s)
        UpperCharCp1251(c);
}

void UpperCopy(std::string source, std::string& output) {
    output = std::move(source);
    UpperInPlace(output);
}

// Taking source by value lets a caller pass the same string as both arguments, as SelectFolder
// does.
void TrimCopy(std::string source, std::string& output) {
    output = std::move(source);
    TrimInPlace(output);
}

std::string Trimmed(std::string s) {
    TrimInPlace(s);
    return s;
}

std::string Uppered(std::string s) {
    UpperInPlace(s);
    return s;
}
