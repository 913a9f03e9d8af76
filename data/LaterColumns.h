#pragma once
// A few columns of a list's rows read after the list itself, by the rows' key: a block of rows
// at a time when one of its values is first asked for (the lines a grid shows), and the whole
// columns in one reading once the callers have gone through several blocks (a sort by one of
// them asks for every row). A list leaves to this the columns that would make its own reading
// go through the table's pages instead of an index.

#include "data/Database.h"

#include <functional>

namespace kel {

class LaterColumns {
public:
    // The key value of a list row.
    using KeyOf = std::function<QVariant(int row)>;

    // Reads columns of table for a list of rowCount rows whose keys (the table's one-column
    // key) keyOf gives; nothing is read yet.
    void start(Database& db, const QString& table, const QString& key, const QStringList& columns,
               int rowCount, KeyOf keyOf);
    void clear();
    // The rows changed (added, removed, edited): every value is read again when asked for.
    void forget(int rowCount);

    bool isEmpty() const { return columns_.isEmpty(); }
    // The value of columns[which] in a row; NULL for a row whose key no longer finds it.
    QVariant value(int row, int which);

    // Rows per reading by key, and how many such readings go before the whole columns are read.
    static constexpr int kBlockRows = 128;
    static constexpr int kBlocksBeforeWhole = 8;

private:
    QString selectList() const;
    void readBlock(int block);
    void readWhole();
    void take(const RowSet& stored, const QHash<QString, QVector<int>>& rowsOfKey);

    Database* db_ = nullptr;
    QString table_;
    QString key_;
    QStringList columns_;
    KeyOf keyOf_;
    int rowCount_ = 0;
    QVector<QVector<QVariant>> values_; // per column, per row
    QVector<bool> blockRead_;
    int blocksRead_ = 0;
};

} // namespace kel
