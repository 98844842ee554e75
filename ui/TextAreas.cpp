#include "ui/TextAreas.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <vector>

#include "platform/Codec.h"

namespace orvenda {

namespace {

// Lines up to this length are left to the text area's own wrapping. Beyond it Qt lays a line
// out as one piece, and a line without blanks in time that grows with the square of its length.
constexpr qsizetype kLongLine = 4096;
// Visual lines per block of a long line: the area lays out only the blocks in view.
constexpr int kLinesPerBlock = 32;

// Breaks a long line where the area's own wrapping would (after the last blank that fits, or
// anywhere when none does) and puts a block end after every kLinesPerBlock of those lines, so
// the area finds each block already fitting its width.
void appendBrokenLine(QStringView line, const QFontMetricsF& metrics, qreal width, QString& out) {
    // A content holds at most 256 different characters: each is measured once.
    std::vector<qreal> advances(65536, -1.0);
    const auto advance = [&](QChar c) {
        qreal& w = advances[c.unicode()];
        if (w < 0) {
            w = metrics.horizontalAdvance(c);
        }
        return w;
    };
    qsizetype lineStart = 0;
    int linesInBlock = 0;
    while (lineStart < line.size()) {
        qreal used = 0;
        qsizetype i = lineStart;
        qsizetype afterBlank = -1;
        for (; i < line.size(); ++i) {
            const qreal w = advance(line[i]);
            if (used + w > width && i > lineStart) {
                break;
            }
            used += w;
            if (line[i] == u' ' || line[i] == u'\t') {
                afterBlank = i + 1;
            }
        }
        qsizetype end = i;
        if (i < line.size()) {
            // Blanks at the break stay on the line they end, as the area's own wrapping has it.
            while (end < line.size() && (line[end] == u' ' || line[end] == u'\t')) {
                ++end;
            }
            if (end == i && afterBlank > lineStart) {
                end = afterBlank;
            }
        }
        out += line.mid(lineStart, end - lineStart);
        lineStart = end;
        if (++linesInBlock == kLinesPerBlock && lineStart < line.size()) {
            out += u'\n';
            linesInBlock = 0;
        }
    }
}

}  // namespace

QString ContentText(std::string_view content) {
    QString text = FromCp1251(content);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void SetContentText(QPlainTextEdit* area, std::string_view content) {
    const QString text = ContentText(content);
    bool hasLongLine = false;
    for (qsizetype start = 0; start < text.size() && !hasLongLine;) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        hasLongLine = end - start > kLongLine;
        start = end + 1;
    }
    if (!hasLongLine) {
        area->setPlainText(text);
        return;
    }
    // The room a line has: the viewport less the document's margins and the cursor's width.
    const qreal margin = area->document()->documentMargin();
    qreal width = area->viewport()->width() - 2 * margin - area->cursorWidth() - 1;
    if (width < 16) {
        width = 16;
    }
    const QFontMetricsF metrics(area->font());
    QString broken;
    broken.reserve(text.size() + text.size() / 1000 + 16);
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QStringView line = QStringView(text).mid(start, end - start);
        if (line.size() > kLongLine) {
            appendBrokenLine(line, metrics, width, broken);
        } else {
            broken += line;
        }
        if (end < text.size()) {
            broken += u'\n';
        }
        start = end + 1;
    }
    area->setPlainText(broken);
}

}  // namespace orvenda
