/*
 * Turns part of a name into the codes an operator can choose, each spelled out with its ancestors.
 * The mode picks the table, and for subjects the qualification type narrows the ids. LookupCodes
 * lets the database find the matching rows, and only when there are some does it read the same
 * table whole into hashes, which then tell whether a match has children and who its ancestors are.
 */
#include "query/CodeLookup.h"

#include "data/Database.h"

#include <QHash>
#include <QSet>

namespace kel {

namespace {

// The climb through the parents ends at this id, so the root is never listed as an ancestor.
const QString kRoot = QStringLiteral("001");

struct CodeNode {
    QString id;
    QString name;
    QString parent;
};

} // namespace

CodeLookupMode CodeLookupModeOf(const QString& labelText) {
    return labelText == QStringLiteral("任教学科列表：") ? CodeLookupMode::Subject
                                                         : CodeLookupMode::Major;
}

QStringList LookupCodes(Database& db, CodeLookupMode mode, const QString& text,
                        const QString& typeCode) {
    const QString table =
        mode == CodeLookupMode::Subject ? QStringLiteral("rjxk") : QStringLiteral("sxzy");
    QString sql = QStringLiteral("select id, name, parentid from ") + table +
                  QStringLiteral(" where name") + kLikeLiteral;
    QVariantList params = {ContainsPattern(text)};
    if (mode == CodeLookupMode::Subject) {
        const QString prefix =
            db.scalar(QStringLiteral("select rjxk from zgzl where id = ?"), {typeCode.trimmed()})
                .toString()
                .trimmed();
        if (prefix == QLatin1String("ABC")) {
            sql += QStringLiteral(" and (id like 'A%' or id like 'B%' or id like 'C%')");
        } else {
            sql += QStringLiteral(" and id") + kLikeLiteral;
            // Bound by position: the prefix follows the name's pattern just as its condition does
            // in the text.
            params << PrefixPattern(prefix);
        }
    }
    const RowSet candidates = db.query(sql, params);
    if (candidates.isEmpty())
        return {};

    // The whole hierarchy once: leaf tests and ancestor chains are then look-ups, whatever
    // the number of matches. Codes compare case-blind, as the code columns do.
    QHash<QString, CodeNode> nodes;
    QSet<QString> parents;
    const RowSet all = db.query(QStringLiteral("select id, name, parentid from ") + table);
    nodes.reserve(all.size());
    for (const auto& row : all.rows) {
        const QString id = row.value(0).toString().trimmed().toCaseFolded();
        const QString parent = row.value(2).toString().trimmed();
        // Of rows that share an id the first is kept, yet the parent of every row is recorded for
        // the leaf test.
        if (!nodes.contains(id))
            nodes.insert(
                id, {row.value(0).toString().trimmed(), row.value(1).toString().trimmed(), parent});
        parents.insert(parent.toCaseFolded());
    }

    QStringList entries;
    for (const auto& row : candidates.rows) {
        const QString id = row.value(0).toString().trimmed();
        if (parents.contains(id.toCaseFolded()))
            continue; // a node with children is not a code one can choose
        QString entry = id + QLatin1Char('-') + row.value(1).toString().trimmed();
        QString parent = row.value(2).toString().trimmed();
        // A faulty table may loop back on itself: no node is visited twice.
        QSet<QString> seen = {id.toCaseFolded()};
        // A leaf "010101" under "0101", itself under "01" whose parent is "001", gives
        // "010101-name_0101-name_01-name". An unknown or already visited parent ends the climb,
        // and the entry stays with the ancestors found so far.
        while (parent.compare(kRoot, Qt::CaseInsensitive) != 0) {
            const QString key = parent.toCaseFolded();
            const auto it = nodes.constFind(key);
            if (it == nodes.constEnd() || seen.contains(key))
                break;
            seen.insert(key);
            entry += QLatin1Char('_') + it->id + QLatin1Char('-') + it->name;
            parent = it->parent;
        }
        entries << entry;
    }
    return entries;
}

} // namespace kel
