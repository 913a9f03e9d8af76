#include "admin/DepartmentFile.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/SaveFile.h"
#include "common/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel {

namespace {

const QString kNameEmpty = QStringLiteral("名称不能为空");
const QString kNameTaken = QStringLiteral("名称重复，请重新输入！");

// Number of leading TABs and blanks: the line's nesting level.
int indentOf(const QString& line) {
    int n = 0;
    while (n < line.size() && (line.at(n) == QLatin1Char('\t') || line.at(n) == QLatin1Char(' ')))
        ++n;
    return n;
}

// The children list at each depth of the path to the node read last.
class TreeBuilder {
public:
    explicit TreeBuilder(DepartmentNodes& roots) : roots_(roots) {}

    // False when level is more than one below the last node's level.
    bool add(int level, const QString& name) {
        if (path_.isEmpty()) {
            roots_.append({name, {}});
            path_ = {0};
            return true;
        }
        const int last = path_.size() - 1;
        if (level > last + 1)
            return false;
        if (level == last + 1) {
            DepartmentNode& parent = nodeAt(last);
            parent.children.append({name, {}});
            path_.append(parent.children.size() - 1);
            return true;
        }
        path_.resize(level + 1);
        DepartmentNodes& siblings = level == 0 ? roots_ : nodeAt(level - 1).children;
        siblings.append({name, {}});
        path_[level] = siblings.size() - 1;
        return true;
    }

private:
    DepartmentNode& nodeAt(int depth) {
        DepartmentNode* node = &roots_[path_[0]];
        for (int d = 1; d <= depth; ++d)
            node = &node->children[path_[d]];
        return *node;
    }

    DepartmentNodes& roots_;
    QVector<int> path_; // index at each depth
};

void formatInto(const DepartmentNodes& nodes, int level, QString& out) {
    for (const DepartmentNode& n : nodes) {
        // Leading blanks of a name would read back as levels: the file cannot keep them.
        out += QString(level, QLatin1Char('\t')) + n.name.mid(indentOf(n.name)) +
               QStringLiteral("\r\n");
        formatInto(n.children, level + 1, out);
    }
}

} // namespace

bool operator==(const DepartmentNode& a, const DepartmentNode& b) {
    if (a.name != b.name || a.children.size() != b.children.size())
        return false;
    for (int i = 0; i < a.children.size(); ++i)
        if (!(a.children.at(i) == b.children.at(i)))
            return false;
    return true;
}

QString DepartmentFilePath() {
    return AppFile(QStringLiteral("conf/yx"));
}

DepartmentRead ParseDepartments(const QString& text) {
    DepartmentRead result;
    TreeBuilder builder(result.nodes);
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : normalised.split(QLatin1Char('\n'))) {
        const int level = indentOf(line);
        const QString name = line.mid(level);
        // A line with no name (the end of the last line, a stray empty line) is no node.
        if (name.isEmpty())
            continue;
        if (!builder.add(level, name)) {
            result.error = QStringLiteral("节点层次无效（%1）：“%2”").arg(level).arg(name);
            break;
        }
    }
    return result;
}

QString FormatDepartments(const DepartmentNodes& nodes) {
    QString out;
    formatInto(nodes, 0, out);
    return out;
}

DepartmentRead LoadDepartmentFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(path));
    return ParseDepartments(codec::fromGbk(file.readAll()));
}

void SaveDepartmentFile(const DepartmentNodes& nodes, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(codec::toGbk(FormatDepartments(nodes))) < 0 || !commitWhole(file))
        throw Error(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path));
}

QString CheckNewDepartment(const QString& typed, const QStringList& siblings, int* duplicate) {
    *duplicate = -1;
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return kNameEmpty;
    // The siblings' names are compared as stored: a name kept with blanks is another name.
    *duplicate = siblings.indexOf(name);
    return *duplicate >= 0 ? kNameTaken : QString();
}

QString CheckDepartmentRename(const QString& typed) {
    return typed.trimmed().isEmpty() ? kNameEmpty : QString();
}

} // namespace kel
