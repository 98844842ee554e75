/*
 * Paints small icons with QPainter on transparent pixmaps, except the program's icon, which is
 * assembled from PNG files in the Qt resources. For an action, ActionPicture calls picture once
 * per size; picture prepares a scaled painter and leaves the shapes to drawPicture. ButtonGlyph
 * and MonthArrow paint at one size, directly in pixels. Nothing is shared between calls but the
 * program's icon, which is kept after its first use. QPixmap needs the application object, so
 * these functions must not run before it exists.
 */
#include "platform/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvenda {
namespace {

// Every picture is drawn on a 32-unit grid and scaled, so both sizes come from one drawing.
void drawPicture(QPainter& p, int index) {
    const QColor ink(40, 40, 40);
    // The starting pen for each picture. Cases that replace it need not put it back, because
    // picture makes a new painter for every drawing. Its width is in grid units too: 1.6 pixels at
    // size 32, 0.8 at size 16.
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (index) {
        case 0: {  // open: a folder
            p.setBrush(QColor(240, 196, 80));
            QPainterPath back;
            back.moveTo(3, 8);
            back.lineTo(12, 8);
            back.lineTo(15, 11);
            back.lineTo(28, 11);
            back.lineTo(28, 26);
            back.lineTo(3, 26);
            back.closeSubpath();
            p.drawPath(back);
            // Painted second, so the lighter front covers the lower part of the back. Both share
            // the bottom edge from (3, 26) to (28, 26).
            p.setBrush(QColor(252, 222, 130));
            QPainterPath front;
            front.moveTo(3, 26);
            front.lineTo(8, 15);
            front.lineTo(31, 15);
            front.lineTo(28, 26);
            front.closeSubpath();
            p.drawPath(front);
            break;
        }
        case 1:  // add: a green plus
            p.setBrush(QColor(60, 170, 70));
            p.drawRoundedRect(QRectF(13, 4, 6, 24), 1.5, 1.5);
            p.drawRoundedRect(QRectF(4, 13, 24, 6), 1.5, 1.5);
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(13.8, 13.8, 4.4, 4.4));
            break;
        case 2:  // delete: a red cross
            p.setPen(QPen(QColor(200, 40, 40), 5.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(7, 7), QPointF(25, 25));
            p.drawLine(QPointF(25, 7), QPointF(7, 25));
            break;
        case 3:  // a calendar page
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4, 6, 24, 22));
            p.setBrush(QColor(200, 50, 50));
            p.drawRect(QRectF(4, 6, 24, 6));
            p.setPen(QPen(ink, 1.2));
            // Twelve dots for the days, below the red bar that ends at y = 12: x runs 8, 13.3,
            // 18.6, 23.9 and y runs 16, 20.5, 25, all inside the page.
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) {
                    p.drawPoint(QPointF(8 + c * 5.3, 16 + r * 4.5));
                }
            }
            break;
        case 4:  // find: a magnifier
            p.setBrush(QColor(200, 230, 250));
            p.drawEllipse(QRectF(4, 4, 17, 17));
            p.setPen(QPen(QColor(110, 70, 30), 5, Qt::SolidLine, Qt::RoundCap));
            // The lens has its centre at 12.5 and radius 8.5, so its rim crosses the diagonal near
            // 18.5. The handle starts just beyond, and its round cap reaches back over the rim to
            // leave no gap.
            p.drawLine(QPointF(19.5, 19.5), QPointF(27.5, 27.5));
            break;
        case 5:  // a bell
            p.setBrush(QColor(240, 190, 60));
            // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. Its
            // flat side lies at y = 20, where the rim drawn next (19 to 23) covers it.
            p.drawChord(QRectF(7, 5, 18, 30), 0, 180 * 16);
            p.drawRect(QRectF(7, 19, 18, 4));
            p.drawEllipse(QRectF(14, 23, 4, 4));
            break;
        case 6:  // save: a diskette
            p.setBrush(QColor(60, 90, 170));
            p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(8, 4, 16, 9));
            p.setBrush(QColor(200, 200, 210));
            p.drawRect(QRectF(9, 18, 14, 10));
            break;
        case 7: {  // exit: an open door and an arrow
            p.setBrush(QColor(150, 100, 60));
            p.drawRect(QRectF(4, 3, 14, 26));
            p.setPen(QPen(QColor(200, 40, 40), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(13, 16), QPointF(28, 16));
            p.drawLine(QPointF(23, 11), QPointF(28, 16));
            p.drawLine(QPointF(23, 21), QPointF(28, 16));
            break;
        }
        case 8: {  // edit: a pencil
            p.setBrush(QColor(240, 200, 70));
            QPainterPath body;
            body.moveTo(22, 4);
            body.lineTo(28, 10);
            body.lineTo(11, 27);
            body.lineTo(5, 21);
            body.closeSubpath();
            p.drawPath(body);
            p.setBrush(QColor(60, 60, 60));
            QPainterPath tip;
            // The tip reuses the body's last two corners, (5, 21) and (11, 27), so the two shapes
            // meet without a gap; move them together.
            tip.moveTo(5, 21);
            tip.lineTo(11, 27);
            tip.lineTo(3, 29);
            tip.closeSubpath();
            p.drawPath(tip);
            break;
        }
        // An unknown index draws nothing, and the caller gets a fully transparent picture rather
        // than an error.
        default:
            break;
    }
}

QPixmap picture(int index, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it must be cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor must stay floating point: size 24 gives 0.75, while whole-number division would
    // give 0 and collapse the drawing.
    p.scale(size / 32.0, size / 32.0);
    drawPicture(p, index);
    return pixmap;
}

}  // namespace

QIcon ActionPicture(int index) {
    QIcon icon;
    // Each size is painted afresh instead of shrinking one bitmap, so edges are smoothed for the
    // pixels they land on.
    icon.addPixmap(picture(index, 32));
    icon.addPixmap(picture(index, 24));
    icon.addPixmap(picture(index, 16));
    return icon;
}

QIcon ButtonGlyph(bool ok) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (ok) {
        p.setPen(QPen(QColor(30, 140, 40), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    } else {
        p.setPen(QPen(QColor(200, 40, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pixmap);
}

QIcon MonthArrow(bool forward) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);  // on the calendar's coloured bar, in the colour of the month's name
    QPainterPath arrow;
    if (forward) {
        arrow.moveTo(5, 3);
        arrow.lineTo(12, 8);
        arrow.lineTo(5, 13);
    } else {
        // The forward arrow mirrored about the middle, x becoming 16 - x: 5 turns into 11 and 12
        // into 4.
        arrow.moveTo(11, 3);
        arrow.lineTo(4, 8);
        arrow.lineTo(11, 13);
    }
    arrow.closeSubpath();
    p.drawPath(arrow);
    return QIcon(pixmap);
}

QIcon ProgramIcon() {
    // Built on the first call, not at program start, when no application object exists yet; later
    // calls return a copy of the same icon.
    static const QIcon kIcon = [] {
        QIcon made;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            made.addFile(QStringLiteral(":/orvenda/icons/%1.png").arg(size), QSize(size, size));
        }
        return made;
    }();
    return kIcon;
}

}  // namespace orvenda
