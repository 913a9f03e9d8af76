#pragma once
// The code look-up of the registration window's two "?" buttons: majors or teaching subjects
// whose name contains a text, leaves of the code hierarchy only, each with its ancestors.

#include "data/LikePattern.h"

#include <QString>
#include <QStringList>

namespace kel {
class Database;

enum class CodeLookupMode { Major, Subject };

// The mode of the look-up window's caption label: "任教学科列表：" is the subject look-up,
// anything else the major look-up.
CodeLookupMode CodeLookupModeOf(const QString& labelText);

// One entry per matching leaf, in table order: "id-name", then "_id-name" of each ancestor up
// to the node under the root "001". In subject mode only subjects allowed for the
// qualification type (its zgzl.rjxk prefix; "ABC" means A, B or C).
QStringList LookupCodes(Database& db, CodeLookupMode mode, const QString& text,
                        const QString& typeCode = {});

} // namespace kel
