#pragma once
// The one reader of the dates the program stores. Its own forms are "yyyy-MM-dd" and
// "yyyy-MM-dd HH:mm:ss", but issued data and workbooks keep dates as they arrive: "2008-5-12",
// "2008/05/12", "2008.5.12", "20080512", with a time after a space or a "T". Printing, the
// rosters and the upload all read dates through it, so no form prints blank in one place and
// right in another.

#include <QDate>
#include <QString>

namespace kel {

// The date the text holds; invalid when it holds none of the forms above.
QDate ReadStoredDate(const QString& text);

// The date as "yyyy-MM-dd", followed by the time the text gave ("2008/5/12 10:30" gives
// "2008-05-12 10:30"); the text as it is when it holds no readable date.
QString StoredDateText(const QString& text);

} // namespace kel
