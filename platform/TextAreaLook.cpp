#include "platform/TextAreaLook.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <array>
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

// The palette role nearest to each system colour index of the toolkit; NoRole: no such colour.
constexpr std::array<QPalette::ColorRole, 31> kSystemRoles = {
    QPalette::Button,           // 0 scroll bar
    QPalette::Dark,             // 1 desktop
    QPalette::Highlight,        // 2 active caption
    QPalette::Mid,              // 3 inactive caption
    QPalette::Window,           // 4 menu
    QPalette::Base,             // 5 window background
    QPalette::Shadow,           // 6 window frame
    QPalette::WindowText,       // 7 menu text
    QPalette::Text,             // 8 window text
    QPalette::HighlightedText,  // 9 caption text
    QPalette::Button,           // 10 active border
    QPalette::Button,           // 11 inactive border
    QPalette::Dark,             // 12 application workspace
    QPalette::Highlight,        // 13 highlight
    QPalette::HighlightedText,  // 14 highlight text
    QPalette::Button,           // 15 button face
    QPalette::Dark,             // 16 button shadow
    QPalette::PlaceholderText,  // 17 grey text
    QPalette::ButtonText,       // 18 button text
    QPalette::WindowText,       // 19 inactive caption text
    QPalette::Light,            // 20 button highlight
    QPalette::Shadow,           // 21 3D dark shadow
    QPalette::Midlight,         // 22 3D light
    QPalette::ToolTipText,      // 23 info text
    QPalette::ToolTipBase,      // 24 info background
    QPalette::NoRole,           // 25 unused
    QPalette::Link,             // 26 hot light
    QPalette::Highlight,        // 27 active caption gradient
    QPalette::Mid,              // 28 inactive caption gradient
    QPalette::Highlight,        // 29 menu highlight
    QPalette::Window,           // 30 menu bar
};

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
        const std::size_t index = v & 0xFF;
        if (index >= kSystemRoles.size() || kSystemRoles[index] == QPalette::NoRole) {
            return QColor(0, 0, 0);
        }
        return system.color(QPalette::Active, kSystemRoles[index]);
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
