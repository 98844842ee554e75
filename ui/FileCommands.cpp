// The list file commands: open, save, save as, new list.
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::OpenExecute() {}
void TForm1::SaveExecute() {}
void TForm1::SaveAsExecute() {}
void TForm1::NewListActionExecute() {}

}  // namespace orvenda
