// The record commands: add, edit, OK, delete, and the filtered views.
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::AddExecute() {}
void TForm1::EditExecute() {}
void TForm1::CreateExecute() {}
void TForm1::DeleteExecute() {}
void TForm1::FindExecute() {}
void TForm1::MonthCalendar1Click() {}

}  // namespace orvenda
