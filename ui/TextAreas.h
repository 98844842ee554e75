#pragma once
// Putting record texts into Qt's text areas.

#include <QString>
#include <string_view>

class QPlainTextEdit;

namespace orvenda {

// A content (Windows-1251, line breaks as CR LF, CR or LF) as a text area's text: each line
// break one "\n".
QString ContentText(std::string_view content);

// Shows a content as lines. A very long line is
// handed to the area already broken where the area would wrap it, in pieces it lays out only
// when they come into view, so no content holds the window up.
void SetContentText(QPlainTextEdit* area, std::string_view content);

}  // namespace orvenda
