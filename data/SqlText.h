#pragma once
// Reading the shape of the list statements the windows open: which table a plain
// "select ... from <table>" reads (so edits can be posted back), and the same statement with
// the photo column left out of its result (so lists never read photo pages).

#include <QString>
#include <QStringList>

#include <functional>

namespace kel::sqltext {

// The table of "select <list> from <table> [[as] alias] [where|group|order|limit ...]";
// empty for joins, sub-selects, compound statements and anything else.
QString singleSourceTable(const QString& sql);

// The columns of a table ("schema" may be empty for the main database); an empty list when
// the table does not exist.
using ColumnLookup = std::function<QStringList(const QString& schema, const QString& table)>;

// The statement with every select-list "*", "alias.*" and plain reference to a column named
// photoColumn rewritten so that the photo comes out as "NULL AS <photoColumn>"; the other
// columns keep their names and order. Returns the statement unchanged when nothing refers
// to a photo or when its shape is beyond this simple reading (the caller then simply does
// not fetch the photo values).
QString withoutColumn(const QString& sql, const QString& photoColumn, const ColumnLookup& columns);

} // namespace kel::sqltext
