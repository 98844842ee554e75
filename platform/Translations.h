#pragma once
// Qt's own Russian texts, so the file and colour dialogs speak the program's language. The
// program's own captions are set explicitly everywhere and do not change with it.

namespace orvenda {

// Installs qtbase_ru from Qt's translations folder once; false when it is not there.
bool LoadSystemTranslations();

}  // namespace orvenda
