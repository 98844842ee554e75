// Creates the application and its three windows in order, then runs the message loop.
#include <QApplication>

#include "ui/KestorUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/Unit2.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Closing the main window ends the program, whatever other window is still open.
    app.setQuitOnLastWindowClosed(false);

    orvenda::TForm1 form1;
    QObject::connect(&form1, &orvenda::TForm1::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    orvenda::TForm2 form2;
    orvenda::TOptionsForm optionsForm;
    form1.AttachWindows(&form2, &optionsForm);

    form1.show();
    form1.activateWindow();
    return app.exec();
}
