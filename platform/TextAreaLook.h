#pragma once
// A text area's look as the settings file holds it: background colour, text colour and font
// size, kept in the widget exactly as set and drawn from there.

#include <QColor>
#include <cstdint>

class QPalette;
class QWidget;

namespace orvenda {

// 0x00BBGGRR for a plain colour, 0xFF0000nn for system colour nn (negative as a signed value).
using ColorValue = std::int32_t;

inline constexpr ColorValue clBlack = 0;
inline constexpr ColorValue clWhite = 0xFFFFFF;
inline constexpr ColorValue clWindow = static_cast<ColorValue>(0xFF000005u);
inline constexpr ColorValue clWindowText = static_cast<ColorValue>(0xFF000008u);
inline constexpr ColorValue clBtnFace = static_cast<ColorValue>(0xFF00000Fu);

struct TextAreaLook {
    ColorValue color = clWindow;          // background
    ColorValue fontColor = clWindowText;  // text
    std::int32_t fontSize = 8;            // points; 0 default height, negative a cell height
    friend bool operator==(const TextAreaLook&, const TextAreaLook&) = default;
};

// The colour a value draws as: plain colours as they are, a system colour from the palette
// (5 window background, 8 window text, 15 button face, ...), an unknown system colour black.
QColor DrawnColor(ColorValue value, const QPalette& system);
// The plain colour value of a picked colour.
ColorValue PlainColorValue(const QColor& color);
// The point size a font size draws at: its absolute value, 0 at defaultPoints, never more
// than any screen can show (so a hand-edited 2000000000 neither hangs nor crashes).
double DrawnPointSize(std::int32_t size, double defaultPoints);
inline constexpr double kLargestDrawnPoints = 1600.0;

// The look last set on the area; an area never given one has the look it was created with
// (clWindow, clWindowText, 8).
TextAreaLook GetLook(const QWidget* area);
// Each changes what is shown at once and reads back exactly as set.
void SetAreaColor(QWidget* area, ColorValue color);
void SetAreaFontColor(QWidget* area, ColorValue color);
void SetAreaFontSize(QWidget* area, std::int32_t size);
// Background, text colour, then size, in that order.
void SetLook(QWidget* area, const TextAreaLook& look);

}  // namespace orvenda
