#include "common/StoredDate.h"

#include <QRegularExpression>

namespace kel {

namespace {

// Year, month and day with one separator used twice, or eight digits; then nothing, or a
// time after a space or "T" (group 8).
const QRegularExpression& storedForm() {
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(?:(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})|(\\d{4})(\\d{2})(\\d{2}))([ T].*)?$"));
    return form;
}

QDate dateOf(const QRegularExpressionMatch& m) {
    if (!m.hasMatch())
        return {};
    const bool separated = m.capturedLength(1) > 0;
    return QDate(m.captured(separated ? 1 : 5).toInt(), m.captured(separated ? 3 : 6).toInt(),
                 m.captured(separated ? 4 : 7).toInt()); // invalid for 2008-2-30
}

} // namespace

QDate ReadStoredDate(const QString& text) {
    return dateOf(storedForm().match(text.trimmed()));
}

QString StoredDateText(const QString& text) {
    const QRegularExpressionMatch m = storedForm().match(text.trimmed());
    const QDate d = dateOf(m);
    if (!d.isValid())
        return text;
    // A time that came with the date stays, after the date in the program's own form.
    QString time = m.captured(8);
    if (time.startsWith(QLatin1Char('T')))
        time.remove(0, 1);
    time = time.trimmed();
    return d.toString(QStringLiteral("yyyy-MM-dd")) +
           (time.isEmpty() ? QString() : QLatin1Char(' ') + time);
}

} // namespace kel
