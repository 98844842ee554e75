#pragma once
// Windows-1251 bytes <-> QString, the one place where record and message texts cross into Qt.

#include <QString>
#include <string>
#include <string_view>

namespace orvenda {

QString FromCp1251(std::string_view bytes);
// A character that Windows-1251 cannot hold becomes "?".
std::string ToCp1251(const QString& text);

}  // namespace orvenda
