#pragma once

#include <QString>

namespace kel {

// The program folder with a trailing separator: VERIDAN_HOME when set, else the folder of
// the running executable.
QString AppPath();
// AppPath() + relative.
QString AppFile(const QString& relative);

} // namespace kel
