/*
 * Builds the delete question; the name a'b appears in it as 'a''b'.
 */
#include "admin/DeleteQuestion.h"

namespace kel {

QString DeleteQuestion(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("确定要删除'") + inner + QStringLiteral("'吗？");
}

} // namespace kel
