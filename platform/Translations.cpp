/*
 * Loads Qt's Russian catalogue and installs it in the application, remembering success so repeated
 * calls do not install it twice.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orvenda {

bool LoadSystemTranslations() {
    static QTranslator* translator = nullptr;
    if (translator != nullptr) {
        return true;
    }
    auto* loaded = new QTranslator(QCoreApplication::instance());
    // Russian whatever the user's locale: the whole program speaks Russian.
    if (!loaded->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    // Set only after a successful load, so a failed call leaves the next one free to try again.
    translator = loaded;
    return true;
}

}  // namespace orvenda
