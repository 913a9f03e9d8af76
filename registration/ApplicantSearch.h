#pragma once
// The registration window's search ("查询") and its batch commands on the found applicants
// (querytemp): state change and delete.

#include <QString>
#include <QVariantList>

namespace kel {
class TkelDataModule;

// The search group: which boxes are checked and what their inputs hold.
struct SearchBoxes {
    bool byName = false;
    QString name; // Edit1
    bool byId = false;
    QString idNumber; // Edit2
    bool byType = false;
    QString typeItem; // ComboBox1 text: "id-name", the first character is the type code
    bool byUnit = false;
    QString unit; // ComboBox2 text
};

struct SearchStatement {
    QString sql;         // select * from bm ... order by lrsj asc
    QVariantList params; // the typed values, bound
    QString missing;     // the prompt for a checked box left empty; sql is then empty
};

// The statement of the checked boxes, in the order name, ID number, type, unit.
SearchStatement BuildSearch(const SearchBoxes& boxes);

// Button1Click: empties querytemp, lists the found applicants in bmADOQuery and copies
// exactly those rows into querytemp. False (after the prompt in a plain box with the
// application's title) when a checked box is empty.
bool RunSearch(TkelDataModule& dm, const SearchBoxes& boxes);

// Batch state change of the applicants in querytemp: flag "1", "2" or "3" for every one
// (id and name both in querytemp) that has no certificate number. Warns first when found
// rows carry a certificate number; ends with "修改完成，请再次查询查看！".
void BatchSetFlag(TkelDataModule& dm, const QString& flag);

// Batch delete: asks, exports the found applicants to a workbook (whatever that export's
// outcome), then deletes their work history and them. True when deleted (the window then
// clears its form and says "数据已经删除！").
bool BatchDelete(TkelDataModule& dm);

} // namespace kel
