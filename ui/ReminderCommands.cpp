// The reminder timer and the choice of how reminders arrive.
#include "ui/KestorUnit.h"

namespace orvenda {

void TForm1::TimerTimer() {}
void TForm1::TextMsgClick() {}
void TForm1::MuzicMsgClick() {}
void TForm1::ExeMsgClick() {}

}  // namespace orvenda
