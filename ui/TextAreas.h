#pragma once
// Putting record texts into Qt's text areas.

#include <string_view>

class QPlainTextEdit;

namespace orvenda {

// Shows a content (Windows-1251, line breaks as CR LF, CR or LF) as lines.
void SetContentText(QPlainTextEdit* area, std::string_view content);

}  // namespace orvenda
