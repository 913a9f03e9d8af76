#pragma once
// Reading the shape of the list statements the windows open: which table a plain
// "select ... from <table>" reads (so edits can be posted back), and the same statement with
// some columns left out of its result (so lists never read photo pages, and a list read only
// for a few columns reads only those).

#include <QString>
#include <QStringList>

#include <functional>

namespace kel::sqltext {

// A name quoted for a statement ("a""b" for a"b).
QString quoteName(const QString& name);

// The table of "select <list> from <table> [[as] alias] [where|group|order|limit ...]";
// empty for joins, sub-selects, compound statements and anything else.
QString singleSourceTable(const QString& sql);

// The columns of a table ("schema" may be empty for the main database); an empty list when
// the table does not exist.
using ColumnLookup = std::function<QStringList(const QString& schema, const QString& table)>;

// The statement with every select-list "*", "alias.*" and plain reference to a column that
// leaveOut names rewritten so that the column comes out as "NULL AS <column>"; the other
// columns keep their names and order. Returns the statement unchanged when nothing is left
// out or when its shape is beyond this simple reading (the caller then reads every column).
// With Drop, such columns are taken out of the result instead (a list that reads a few
// columns: the engine then plans for those alone).
using ColumnFilter = std::function<bool(const QString& column)>;
enum class LeftOut { AsNull, Drop };
QString withoutColumns(const QString& sql, const ColumnFilter& leaveOut,
                       const ColumnLookup& columns, LeftOut how = LeftOut::AsNull);

} // namespace kel::sqltext
