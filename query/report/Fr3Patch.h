#pragma once
// Saving an edited template: the file's own text is kept and only the attributes the
// operator changed are rewritten (or added) in the start tags of the objects concerned, so
// every element, attribute, comment and number style the editor does not know stays as it
// was. With no edits the bytes come back unchanged.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace kel::report {

struct AttributeEdit {
    QString object;    // the object's Name
    QString attribute; // e.g. "Left", "Text", "Font.Name"
    QString value;     // plain text; escaped when written
};

// Throws Error naming the file when an edited object is not found or the file's encoding
// cannot be written.
QByteArray PatchTemplate(const QByteArray& original, const QVector<AttributeEdit>& edits,
                         const QString& fileName);

// True when the file writes its numbers with "," as the decimal separator.
bool UsesCommaDecimals(const QByteArray& original);
// A position or size as the file writes numbers (at most 4 decimals, no trailing zeros).
QString Fr3NumberText(double value, bool comma);

} // namespace kel::report
