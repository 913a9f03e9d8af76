#pragma once

#include <QString>

namespace kel {

// 30 upper-case hexadecimal digits from a new GUID.
QString NewRecordId();

} // namespace kel
