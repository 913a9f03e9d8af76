#pragma once

#include <QString>

namespace kel {

// The question before a unit or a department is deleted: "确定要删除" + the name as a quoted
// literal (in single quotes, inner quotes doubled) + "吗？".
QString DeleteQuestion(const QString& name);

} // namespace kel
