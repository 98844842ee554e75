#include "ui/ScreenPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <vector>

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
    ScreenRect extra{client.x() - frame.x(), client.y() - frame.y(), frame.width() - client.width(),
                     frame.height() - client.height()};
    // At a fractional scale the margins come rounded to whole pixels of the window's own and may
    // fall short of the frame by less than one; each framed side counts one more, so the frame's
    // last screen pixel is never past the area's.
    const qreal ratio = w->devicePixelRatioF();
    if (extra.width + extra.height > 0 && ratio != static_cast<int>(ratio)) {
        extra = {extra.left + 1, extra.top + 1, extra.width + 2, extra.height + 2};
    }
    return extra;
}

void placeClient(QWidget* w, const ScreenRect& client, const ScreenRect& extra) {
    // move() places the frame's corner, while geometry() excludes the frame, hence the
    // subtraction.
    w->move(client.left - extra.left, client.top - extra.top);
}

// Watches one window for what its fit depends on. A window manager frames a window only after it
// is mapped, so a fit made before the show sees no title bar and may leave the frame's bottom
// below the screen; the frame's size is looked at on each show, expose, move and resize, and the
// fit is taken again (once, after the events in hand) whenever it differs from the last fit's.
class FrameWatch final : public QObject {
  public:
    FrameWatch(QWidget* window, std::function<void()> fit)
        : QObject(window), window_(window), fit_(std::move(fit)) {
        window_->installEventFilter(this);
        refit_.setSingleShot(true);
        refit_.setInterval(0);
        connect(&refit_, &QTimer::timeout, this, [this] { fitNow(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched == window_) {
                    watchWindow();
                }
                checkFrame();
                break;
            case QEvent::Expose:
            case QEvent::Move:
            case QEvent::Resize:
                checkFrame();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    void watchWindow() {
        QWindow* handle = window_->windowHandle();
        if (handle == nullptr || handle == handle_) {
            return;
        }
        handle_ = handle;
        handle_->installEventFilter(this);
        connect(handle_, &QWindow::screenChanged, this, [this](QScreen* screen) {
            watchScreen(screen);
            refit_.start();
        });
        watchScreen(handle_->screen());
    }

    void watchScreen(QScreen* screen) {
        for (const auto& c : screenConnections_) {
            disconnect(c);
        }
        screenConnections_.clear();
        if (screen == nullptr) {
            return;
        }
        const auto later = [this] { refit_.start(); };
        screenConnections_ = {
            connect(screen, &QScreen::availableGeometryChanged, this, later),
            connect(screen, &QScreen::geometryChanged, this, later),
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, later),
            connect(screen, &QScreen::physicalDotsPerInchChanged, this, later),
        };
    }

    void checkFrame() {
        if (window_->isVisible() && !(frameExtraOf(window_) == fittedExtra_)) {
            refit_.start();
        }
    }

    void fitNow() {
        if (!window_->isVisible()) {
            return;
        }
        fittedExtra_ = frameExtraOf(window_);
        fit_();
    }

    QWidget* window_;
    std::function<void()> fit_;
    QPointer<QWindow> handle_;
    std::vector<QMetaObject::Connection> screenConnections_;
    QTimer refit_;
    ScreenRect fittedExtra_;
};

}  // namespace

void RefitWhenFramed(QWidget* window, std::function<void()> fit) {
    new FrameWatch(window, std::move(fit));
}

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
