#pragma once
// The files a program folder needs besides the working database: the settings files with
// their installation defaults and the scratch folders. Existing files are left alone.

#include <QString>

namespace kel {

void PrepareProgramFolder(const QString& appDir);

} // namespace kel
