// The look of a text area, drawn from its three values: colours plain or from the system palette,
// sizes in points.
#include "platform/TextAreaLook.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPlainTextEdit>
#include <climits>

#include "PrintLook.h"

namespace orvenda {
namespace {

// The low byte is red and the third byte is blue, so 0x0000FF draws red and 0xFF0000 blue, the
// reverse of the usual RRGGBB reading.
constexpr ColorValue kRed = 0x0000FF;
constexpr ColorValue kBlue = 0xFF0000;
// The look a new QPlainTextEdit must report before SetLook has touched it.
const TextAreaLook kCreated{clWindow, clWindowText, 8};

TEST(TextAreaLookTest, ColoursDrawPlainAsTheyAreAndSystemOnesFromThePalette) {
    // A copy of the application palette with three roles given colours that differ from each
    // other, so an answer taken from the wrong role shows as a wrong colour. The application's own
    // palette stays as it was.
    QPalette system = QApplication::palette();
    system.setColor(QPalette::Base, QColor(1, 2, 3));
    system.setColor(QPalette::Text, QColor(4, 5, 6));
    system.setColor(QPalette::Button, QColor(7, 8, 9));
    struct Case {
        const char* what;
        ColorValue value;
        QColor drawn;
    };
    // A top byte of 0xFF marks a system colour and the low byte is its index. For 0x01336699 the
    // top byte is dropped and the rest reads red 0x99, green 0x66, blue 0x33.
    const Case cases[] = {
        {"red is the low byte", kRed, QColor(255, 0, 0)},
        {"blue is the third byte", kBlue, QColor(0, 0, 255)},
        {"black", clBlack, QColor(0, 0, 0)},
        {"white", clWhite, QColor(255, 255, 255)},
        {"a stray top byte of a plain colour is not drawn", 0x01336699, QColor(0x99, 0x66, 0x33)},
        {"clWindow is the window background", clWindow, QColor(1, 2, 3)},
        {"clWindowText is the window text", clWindowText, QColor(4, 5, 6)},
        {"clBtnFace is the button face", clBtnFace, QColor(7, 8, 9)},
        {"an unknown system colour is black", static_cast<ColorValue>(0xFF0000C8u),
         QColor(0, 0, 0)},
        {"the first system colour, the scroll bar, is the button colour",
         static_cast<ColorValue>(0xFF000000u), QColor(7, 8, 9)},
        {"the last system colour, the menu bar, is the window colour",
         static_cast<ColorValue>(0xFF00001Eu), QColor(system.color(QPalette::Window))},
        {"the unused index between them is black", static_cast<ColorValue>(0xFF000019u),
         QColor(0, 0, 0)},
        {"the index just past the last is black", static_cast<ColorValue>(0xFF00001Fu),
         QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawnColor(c.value, system), c.drawn) << c.what;
    }
}

TEST(TextAreaLookTest, SizesDrawAsThatManyPointsZeroAtTheDefaultAndHugeOnesClamped) {
    struct Case {
        const char* what;
        std::int32_t size;
        double points;
    };
    // Negating INT_MIN does not fit in 32 bits, so the absolute value has to be taken in a wider
    // type before it is clamped.
    const Case cases[] = {
        {"a size is its points", 12, 12.0},
        {"zero is the default height", 0, 9.5},
        {"a negative size at its absolute value", -14, 14.0},
        {"a hand-edited huge size is clamped", 2000000000, kLargestDrawnPoints},
        {"the most negative size is clamped, not overflowed", INT_MIN, kLargestDrawnPoints},
    };
    for (const Case& c : cases) {
        // 9.5 is the default height handed in, and the row with size 0 is the one that returns it.
        EXPECT_EQ(DrawnPointSize(c.size, 9.5), c.points) << c.what;
    }
}

TEST(TextAreaLookTest, AnAreaReadsBackExactlyWhatWasSetAndDrawsIt) {
    QPlainTextEdit area;
    EXPECT_EQ(GetLook(&area), kCreated);
    // The value read back is the one set, not the one drawn: 2000000000 comes back whole although
    // its font is clamped, and -7 keeps its sign.
    for (const std::int32_t size : {0, -7, 1, 72, 2000000000, INT_MIN}) {
        SetLook(&area, {kRed, kBlue, size});
        EXPECT_EQ(GetLook(&area), (TextAreaLook{kRed, kBlue, size}));
    }
    SetLook(&area, {kRed, kBlue, -7});
    EXPECT_EQ(area.palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(area.palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(area.font().pointSizeF(), 7.0);
    // A system colour follows the system palette, not the area's own changed one.
    SetAreaColor(&area, clWindow);
    // The area's own Base is red by now, so a lookup in the area's palette would give red again.
    EXPECT_EQ(area.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

}  // namespace
}  // namespace orvenda
