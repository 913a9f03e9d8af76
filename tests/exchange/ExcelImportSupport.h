#pragma once
// A program folder with small code tables, and applicant workbooks written for the test.

#include "support/TestHome.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kel::test {

using SheetRow = QMap<QString, QString>; // heading -> cell

class ExcelImportTest : public KelTest {
protected:
    void SetUp() override;

    // A row every check passes: 王芳, 高级中学教师资格, 语文, with two work-history entries.
    static SheetRow validRow();
    // validRow with the given cells replaced.
    static SheetRow rowWith(const SheetRow& changes);
    // Every heading of a collection point's sheet (the work-history block included).
    static QStringList allHeadings();

    // Writes rows under headings to an .xlsx in the program folder, on a sheet of that name;
    // blank rows (nullopt) are left out as Excel leaves them.
    QString writeSheet(const QString& name, const QVector<SheetRow>& rows,
                       const QStringList& headings = allHeadings(),
                       const QString& sheetName = QStringLiteral("Sheet1"));

    void insertApplicant(const QString& sfzh, const QString& xm, const QString& zgzl);
    int count(const QString& sql, const QVariantList& params = {});
    QString value(const QString& sql, const QVariantList& params = {});
};

} // namespace kel::test
