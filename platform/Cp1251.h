#pragma once
// CP1251 <-> QString at the UI edge. A character that CP1251 cannot hold becomes '?'.
#include <QString>
#include <string>
#include <string_view>

namespace kodrun {

QString FromCp1251(std::string_view bytes);
std::string ToCp1251(const QString& text);

}  // namespace kodrun
