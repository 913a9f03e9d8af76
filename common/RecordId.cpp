/*
 * Cuts the 32 hex digits of a random GUID to their first 30.
 */
#include "common/RecordId.h"

#include <QUuid>

namespace kel {

QString NewRecordId() {
    QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    id.remove(QLatin1Char('-'));
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id.left(30);
}

} // namespace kel
