#pragma once
// The department list conf/yx: a tree of school and department names kept as GBK text, one
// node per line in tree order, one TAB per nesting level, lines ending in CR LF. Every window
// that shows departments reads it through here; only the department window writes it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kel {

struct DepartmentNode {
    QString name;
    QVector<DepartmentNode> children;
};

// Same name and the same children, node for node.
bool operator==(const DepartmentNode& a, const DepartmentNode& b);

using DepartmentNodes = QVector<DepartmentNode>;

// What a read produced: the nodes before any faulty line, and the message of that line.
struct DepartmentRead {
    DepartmentNodes nodes;
    QString error; // empty when the whole text was read
};

// AppPath() + "conf/yx".
QString DepartmentFilePath();

// Leading TABs and blanks both count as levels; the first line is top level whatever its
// indentation; a line more than one level deeper than the one before stops the reading.
DepartmentRead ParseDepartments(const QString& text);
// A name's own leading TABs and blanks are left out: they would read back as levels.
QString FormatDepartments(const DepartmentNodes& nodes);

// A missing file is an empty tree. Throws Error when the file exists but cannot be read.
DepartmentRead LoadDepartmentFile(const QString& path = DepartmentFilePath());
// Replaces the file, creating its folder when missing. Throws Error when it cannot be written.
void SaveDepartmentFile(const DepartmentNodes& nodes, const QString& path = DepartmentFilePath());

// The adding rules of the department window. The message to show for typed (compared
// trimmed) among the names of the would-be siblings, or empty when it may be added;
// duplicate gets the index of the sibling of the same name, else -1.
QString CheckNewDepartment(const QString& typed, const QStringList& siblings, int* duplicate);
// The message for a new name of an existing node, or empty.
QString CheckDepartmentRename(const QString& typed);

} // namespace kel
