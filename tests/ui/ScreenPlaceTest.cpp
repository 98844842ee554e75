// The fit taken again when what it depends on changes: the screen's area or scale. (The frame a
// window manager adds is shown by the journey under openbox; the offscreen screen has none.)
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "ui/ScreenPlace.h"

namespace orvenda {
namespace {

TEST(RefitWhenFramed, TheScreensAreaOrScaleChangingFitsAgainAndAMoveAloneDoesNot) {
    QWidget window;
    int fits = 0;
    RefitWhenFramed(&window, [&] { ++fits; });
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const int shown = fits;  // nothing framed it: no title bar to fit under
    window.move(window.pos() + QPoint(5, 5));
    QTest::qWait(50);
    EXPECT_EQ(fits, shown) << "a move that leaves the frame as it was";

    QScreen* screen = window.windowHandle()->screen();
    ASSERT_NE(screen, nullptr);
    const struct {
        const char* name;
        std::function<void()> change;
    } rows[] = {
        {"the area", [&] { emit screen->availableGeometryChanged(screen->availableGeometry()); }},
        {"the size", [&] { emit screen->geometryChanged(screen->geometry()); }},
        {"the scale", [&] { emit screen->logicalDotsPerInchChanged(96); }},
    };
    for (const auto& r : rows) {
        const int before = fits;
        r.change();
        r.change();  // twice at once: one fit
        EXPECT_TRUE(QTest::qWaitFor([&] { return fits > before; }, 2000)) << r.name;
        QTest::qWait(50);
        EXPECT_EQ(fits, before + 1) << r.name;
    }

    window.hide();
    const int hidden = fits;
    emit screen->availableGeometryChanged(screen->availableGeometry());
    QTest::qWait(50);
    EXPECT_EQ(fits, hidden) << "a hidden window is fitted when it shows";
}

}  // namespace
}  // namespace orvenda
