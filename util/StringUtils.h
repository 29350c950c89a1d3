#pragma once
// Blank trimming and CP1251 upper-casing, byte for byte. A blank is 0x20 and nothing else;
// the upper-case table is fixed and does not depend on the locale.
#include <string>

void TrimRightInPlace(std::string& s);
void TrimLeftInPlace(std::string& s);
void TrimInPlace(std::string& s);
void UpperCharCp1251(char& c);
void UpperInPlace(std::string& s);
void UpperCopy(std::string source, std::string& output);
void TrimCopy(std::string source, std::string& output);

// Convenience forms returning the result.
std::string Trimmed(std::string s);
std::string Uppered(std::string s);
