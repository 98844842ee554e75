// The look of the two text areas: the settings file and the appearance dialog.
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::LoadAppearance() {}
void TForm1::SaveAppearance() {}
void TForm1::OptionsActionExecute() {}

}  // namespace orvenda
