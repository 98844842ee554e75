// A bare Qt Widgets window of the main window's size: what start-up costs with nothing of ours.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(516, 293);
    window.setWindowTitle(QStringLiteral("Orvenda"));
    window.show();
    return app.exec();
}
