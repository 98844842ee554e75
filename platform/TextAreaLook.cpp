#include "platform/TextAreaLook.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <cstdlib>

namespace orvenda {
namespace {

// The three values live on the widget itself, so whoever holds the widget reads them back.
constexpr char kColor[] = "orvendaLookColor";
constexpr char kFontColor[] = "orvendaLookFontColor";
constexpr char kFontSize[] = "orvendaLookFontSize";

std::int32_t storedOr(const QWidget* area, const char* name, std::int32_t fallback) {
    const QVariant v = area->property(name);
    return v.isValid() ? v.toInt() : fallback;
}

// The palette role nearest to each system colour index of the toolkit.
bool systemRole(int index, QPalette::ColorRole& role) {
    switch (index) {
        case 0:
            role = QPalette::Button;
            return true;  // scroll bar
        case 1:
            role = QPalette::Dark;
            return true;  // desktop
        case 2:
            role = QPalette::Highlight;
            return true;  // active caption
        case 3:
            role = QPalette::Mid;
            return true;  // inactive caption
        case 4:
            role = QPalette::Window;
            return true;  // menu
        case 5:
            role = QPalette::Base;
            return true;  // window background
        case 6:
            role = QPalette::Shadow;
            return true;  // window frame
        case 7:
            role = QPalette::WindowText;
            return true;  // menu text
        case 8:
            role = QPalette::Text;
            return true;  // window text
        case 9:
            role = QPalette::HighlightedText;
            return true;  // caption text
        case 10:
            role = QPalette::Button;
            return true;  // active border
        case 11:
            role = QPalette::Button;
            return true;  // inactive border
        case 12:
            role = QPalette::Dark;
            return true;  // application workspace
        case 13:
            role = QPalette::Highlight;
            return true;  // highlight
        case 14:
            role = QPalette::HighlightedText;
            return true;  // highlight text
        case 15:
            role = QPalette::Button;
            return true;  // button face
        case 16:
            role = QPalette::Dark;
            return true;  // button shadow
        case 17:
            role = QPalette::PlaceholderText;
            return true;  // grey text
        case 18:
            role = QPalette::ButtonText;
            return true;  // button text
        case 19:
            role = QPalette::WindowText;
            return true;  // inactive caption text
        case 20:
            role = QPalette::Light;
            return true;  // button highlight
        case 21:
            role = QPalette::Shadow;
            return true;  // 3D dark shadow
        case 22:
            role = QPalette::Midlight;
            return true;  // 3D light
        case 23:
            role = QPalette::ToolTipText;
            return true;  // info text
        case 24:
            role = QPalette::ToolTipBase;
            return true;  // info background
        case 26:
            role = QPalette::Link;
            return true;  // hot light
        case 27:
            role = QPalette::Highlight;
            return true;  // active caption gradient
        case 28:
            role = QPalette::Mid;
            return true;  // inactive caption gradient
        case 29:
            role = QPalette::Highlight;
            return true;  // menu highlight
        case 30:
            role = QPalette::Window;
            return true;  // menu bar
        default:
            return false;
    }
}

QPalette systemPalette(const QWidget* area) {
    return QApplication::palette(area);
}

void applyColors(QWidget* area) {
    const TextAreaLook look = GetLook(area);
    const QPalette system = systemPalette(area);
    QPalette palette = area->palette();
    palette.setColor(QPalette::Base, DrawnColor(look.color, system));
    palette.setColor(QPalette::Text, DrawnColor(look.fontColor, system));
    area->setPalette(palette);
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(area)) {
        scroll->viewport()->update();
    }
}

double defaultPoints(const QWidget* area) {
    const QFont standard = QApplication::font(area);
    return standard.pointSizeF() > 0 ? standard.pointSizeF() : 9.0;
}

}  // namespace

QColor DrawnColor(ColorValue value, const QPalette& system) {
    const auto v = static_cast<std::uint32_t>(value);
    if (value < 0) {
        QPalette::ColorRole role{};
        if (!systemRole(static_cast<int>(v & 0xFF), role)) {
            return QColor(0, 0, 0);
        }
        return system.color(QPalette::Active, role);
    }
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

ColorValue PlainColorValue(const QColor& color) {
    return static_cast<ColorValue>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

double DrawnPointSize(std::int32_t size, double defaultPoints) {
    if (size == 0) {
        return defaultPoints;
    }
    const double points = static_cast<double>(std::llabs(static_cast<long long>(size)));
    return points < kLargestDrawnPoints ? points : kLargestDrawnPoints;
}

TextAreaLook GetLook(const QWidget* area) {
    const TextAreaLook created;
    return {storedOr(area, kColor, created.color), storedOr(area, kFontColor, created.fontColor),
            storedOr(area, kFontSize, created.fontSize)};
}

void SetAreaColor(QWidget* area, ColorValue color) {
    area->setProperty(kColor, color);
    applyColors(area);
}

void SetAreaFontColor(QWidget* area, ColorValue color) {
    area->setProperty(kFontColor, color);
    applyColors(area);
}

void SetAreaFontSize(QWidget* area, std::int32_t size) {
    area->setProperty(kFontSize, size);
    // Only the size is the area's own: face and style still come from its window.
    QFont font = area->font();
    font.setPointSizeF(DrawnPointSize(size, defaultPoints(area)));
    area->setFont(font);
}

void SetLook(QWidget* area, const TextAreaLook& look) {
    SetAreaColor(area, look.color);
    SetAreaFontColor(area, look.fontColor);
    SetAreaFontSize(area, look.fontSize);
}

}  // namespace orvenda
