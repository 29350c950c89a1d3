#pragma once
// CP1251 <-> QString at the UI edge. A character that CP1251 cannot hold becomes '?'.
#include <QString>
#include <string>
#include <string_view>

namespace kodrun {

QString FromCp1251(std::string_view bytes);
std::string ToCp1251(const QString& text);

// The text of one of our errors. Its words are CP1251, but a file name in it is the file
// system's bytes (UTF-8): a text that is valid UTF-8 with characters beyond ASCII is read as
// UTF-8, any other as CP1251. (CP1251 words hardly ever form valid UTF-8: a Cyrillic letter
// is never followed by a continuation byte in ordinary text.)
QString FromErrorBytes(std::string_view bytes);

}  // namespace kodrun
