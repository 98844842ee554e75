/*
 * Reads the local time once, so date and time cannot straddle midnight, and encodes it to the
 * millisecond.
 */
#include "platform/Clock.h"

#include <QDateTime>

namespace orvenda {

Moment SystemNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return EncodeMoment({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
}

}  // namespace orvenda
