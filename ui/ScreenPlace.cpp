/*
 * Measures a window's client rectangle and the frame around it, has FitWindow or PlaceOver choose
 * a place in the screen's available area, and applies the answer. Both entry points calculate in
 * client coordinates and carry the frame's share separately, which placeClient needs to position
 * the window. Without a screen they leave the window untouched.
 */
#include "ui/ScreenPlace.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>

#include "core/ScreenFit.h"

namespace orvenda {
namespace {

ScreenRect rectOf(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// The screen that holds the window's top left corner; the primary one when none does.
QScreen* screenOf(const QWidget* w) {
    if (QScreen* at = QGuiApplication::screenAt(w->frameGeometry().topLeft())) {
        return at;
    }
    return QGuiApplication::primaryScreen();
}

// What the title bar and the borders add (nothing before the desktop has framed the window).
ScreenRect frameExtraOf(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    // Left and top are offsets, width and height the totals of both sides: a client 800x600 at
    // (108, 130) in a frame 816x638 at (100, 100) gives {8, 30, 16, 38}.
    return {client.x() - frame.x(), client.y() - frame.y(), frame.width() - client.width(),
            frame.height() - client.height()};
}

void placeClient(QWidget* w, const ScreenRect& client, const ScreenRect& extra) {
    // move() places the frame's corner, while geometry() excludes the frame, hence the
    // subtraction.
    w->move(client.left - extra.left, client.top - extra.top);
}

}  // namespace

void FitIntoScreen(QMainWindow* window) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr) {
        return;
    }
    const ScreenRect extra = frameExtraOf(window);
    const QRect client = window->geometry();
    const ScreenRect wanted{client.x(), client.y(), window->width(), window->height()};
    const ScreenRect fitted = FitWindow(wanted, extra, rectOf(screen->availableGeometry()));
    if (fitted.width < wanted.width || fitted.height < wanted.height) {
        // Too large for the screen: the window shrinks and its controls scroll inside it.
        QWidget* client = window->centralWidget();
        // A scroll area already in place is kept, so a repeated call doesn't nest another.
        if (client != nullptr && qobject_cast<QScrollArea*>(client) == nullptr) {
            // Taken out first, because setCentralWidget deletes the central widget it replaces.
            window->takeCentralWidget();
            auto* scroll = new QScrollArea(window);
            scroll->setObjectName(QStringLiteral("ClientScroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(client);
            window->setCentralWidget(scroll);
        }
        window->setFixedSize(fitted.width, fitted.height);
    }
    placeClient(window, fitted, extra);
}

void KeepOverOwner(QWidget* window, const QWidget* owner) {
    const QScreen* screen = owner != nullptr ? screenOf(owner) : screenOf(window);
    if (screen == nullptr) {
        return;
    }
    const ScreenRect area = rectOf(screen->availableGeometry());
    const ScreenRect extra = frameExtraOf(window);
    const QRect client = window->geometry();
    const ScreenRect where{client.x(), client.y(), window->width(), window->height()};
    // An unchanged result means the window already fits, so it isn't centred over its owner.
    if (FitWindow(where, extra, area) == where) {
        return;
    }
    const ScreenRect placed = owner != nullptr ? PlaceOver(rectOf(owner->geometry()), where.width,
                                                           where.height, extra, area)
                                               : FitWindow(where, extra, area);
    // Unlike setFixedSize above, resize leaves the window's size limits alone.
    if (placed.width < where.width || placed.height < where.height) {
        window->resize(placed.width, placed.height);
    }
    placeClient(window, placed, extra);
}

}  // namespace orvenda
