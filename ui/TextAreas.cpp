#include "ui/TextAreas.h"

#include <QPlainTextEdit>

#include "platform/Codec.h"

namespace orvenda {

void SetContentText(QPlainTextEdit* area, std::string_view content) {
    QString text = FromCp1251(content);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    area->setPlainText(text);
}

}  // namespace orvenda
