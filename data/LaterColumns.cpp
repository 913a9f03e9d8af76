/*
 * Fetches chosen columns of a table only when a cell of a list asks for them, matching list rows
 * to table rows by key. A request through value() reads the block of rows around the cell, and
 * after enough blocks it reads the whole table in one pass. What was read stays in values_ until
 * start(), clear() or forget() drops it. Both ways of reading share selectList(), whose column
 * order they rely on.
 */
#include "data/LaterColumns.h"

#include "data/SqlText.h"

namespace kel {

using sqltext::quoteName;

// The database is kept as a bare pointer and keyOf is called at each later read, so both must stay
// usable until clear() or another start().
void LaterColumns::start(Database& db, const QString& table, const QString& key,
                         const QStringList& columns, int rowCount, KeyOf keyOf) {
    db_ = &db;
    table_ = table;
    key_ = key;
    columns_ = columns;
    keyOf_ = std::move(keyOf);
    forget(rowCount);
}

void LaterColumns::clear() {
    columns_.clear();
    keyOf_ = {};
    forget(0);
}

void LaterColumns::forget(int rowCount) {
    rowCount_ = rowCount;
    values_.clear(); // made when a value is first asked for: a list may never show these
    blockRead_.clear();
    blocksRead_ = 0;
}

QVariant LaterColumns::value(int row, int which) {
    if (which < 0 || which >= columns_.size() || row < 0 || row >= rowCount_)
        return {};
    if (values_.isEmpty()) {
        values_ = QVector<QVector<QVariant>>(columns_.size(), QVector<QVariant>(rowCount_));
        // Rounds up so a partial last block has its flag: with blocks of 100, 250 rows would give
        // (250 + 99) / 100 = 3.
        blockRead_ = QVector<bool>((rowCount_ + kBlockRows - 1) / kBlockRows, false);
    }
    const int block = row / kBlockRows;
    if (!blockRead_.at(block)) {
        if (blocksRead_ >= kBlocksBeforeWhole)
            readWhole();
        else
            readBlock(block);
    }
    return values_.at(which).at(row);
}

QString LaterColumns::selectList() const {
    QStringList names{quoteName(key_)};
    for (const QString& c : columns_)
        names << quoteName(c);
    return names.join(QStringLiteral(", "));
}

void LaterColumns::readBlock(int block) {
    const int first = block * kBlockRows;
    const int end = qMin(first + kBlockRows, rowCount_);
    QHash<QString, QVector<int>> rowsOfKey;
    QVariantList keys;
    for (int row = first; row < end; ++row) {
        const QVariant key = keyOf_(row);
        if (key.isNull())
            continue;
        // Rows sharing a key are collected together, so one stored line fills them all.
        rowsOfKey[key.toString()] << row;
        keys << key;
    }
    if (!keys.isEmpty()) {
        // Three keys give "?, ?, ?"; the check above keeps the repeat count from going negative.
        const QString marks = QStringLiteral("?, ").repeated(keys.size() - 1) + QLatin1Char('?');
        take(db_->query(QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") +
                            quoteName(table_) + QStringLiteral(" WHERE ") + quoteName(key_) +
                            QStringLiteral(" IN (") + marks + QLatin1Char(')'),
                        keys),
             rowsOfKey);
    }
    // Set even when a key was null or had no stored line: those cells stay null and are not
    // queried again.
    blockRead_[block] = true;
    ++blocksRead_;
}

// One pass over the table, rows matched to the list by key.
void LaterColumns::readWhole() {
    QHash<QString, QVector<int>> rowsOfKey;
    rowsOfKey.reserve(rowCount_);
    for (int row = 0; row < rowCount_; ++row)
        if (const QVariant key = keyOf_(row); !key.isNull())
            rowsOfKey[key.toString()] << row;
    Statement st = db_->prepare(QStringLiteral("SELECT ") + selectList() +
                                QStringLiteral(" FROM ") + quoteName(table_));
    while (st.step()) {
        // The key comes first in selectList(), hence column c of the list is at c + 1.
        const auto found = rowsOfKey.constFind(st.column(0).toString());
        if (found == rowsOfKey.constEnd())
            continue;
        for (int c = 0; c < columns_.size(); ++c) {
            const QVariant v = st.column(c + 1);
            for (int row : found.value())
                values_[c][row] = v;
        }
    }
    blockRead_.fill(true);
}

void LaterColumns::take(const RowSet& stored, const QHash<QString, QVector<int>>& rowsOfKey) {
    for (const QVector<QVariant>& line : stored.rows) {
        const auto found = rowsOfKey.constFind(line.first().toString());
        if (found == rowsOfKey.constEnd())
            continue;
        for (int c = 0; c < columns_.size(); ++c)
            for (int row : found.value())
                values_[c][row] = line.at(c + 1);
    }
}

} // namespace kel
