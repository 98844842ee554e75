#include "platform/Guard.h"

#include "core/ErrorText.h"
#include "platform/Codec.h"
#include "platform/Dialogs.h"

namespace orvenda {

void ShowErrorMessage(const char* message) {
    try {
        CurrentDialogs().ErrorBox(FromCp1251(ErrorBoxText(message)));
    } catch (...) {
        // Nothing is left to report with; the program goes on.
    }
}

void ShowErrorMessageNoWait(const char* message) {
    try {
        CurrentDialogs().ErrorBoxNoWait(FromCp1251(ErrorBoxText(message)));
    } catch (...) {
        // Nothing is left to report with; the program goes on.
    }
}

}  // namespace orvenda
