#pragma once
// A query result held in memory with a current row, field access by name and
// append/edit/post/cancel, in the manner of the data module's shared queries. Grids bind to
// it through DatasetModel. Posting writes the changed fields back to the table the statement
// reads from (a plain "select ... from <table>" of our schema, or the one set explicitly).
// Photo columns are never loaded into a list; a photo is read on demand. A list that shows a
// few columns of many rows can read only those for every row (setListColumns); a row's other
// columns are then read by the table's key when asked for, so every field stays available.
// A listed column the engine cannot give from an index is read for the rows shown
// (LaterColumns), so that an index holding the others serves the whole list.

#include "data/Database.h"
#include "data/LaterColumns.h"
#include "data/PackedRow.h"

#include <QObject>
#include <QSet>

namespace kel {

namespace schema {
struct Table;
}

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(QString name, QObject* parent = nullptr);

    const QString& name() const { return name_; }

    // Runs the statement on db and loads every row; the current row becomes the first.
    void open(Database& db, const QString& sql, const QVariantList& params = {});
    void close();
    // Runs the same statement again, keeping the current row position when possible.
    void refresh();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    QString sql() const { return sql_; }

    // The table posts go to; set automatically for "select ... from <table> ..." statements
    // on a table of our schema, or explicitly.
    void setUpdateTable(const QString& table);
    QString updateTable() const { return table_; }

    // Lists leave photo columns unread (NULL) unless asked for before open(); a posted edit
    // writes a photo column only when setField set it.
    void setLoadPhotos(bool load) { loadPhotos_ = load; }
    bool loadsPhotos() const { return loadPhotos_; }

    // The columns every row is read with from the next open on (with the table's key, which
    // the statement must select); empty: every column. Only for "select ... from <table>"
    // on a table of our schema with a primary key; otherwise every column is read.
    void setListColumns(const QStringList& columns) { listColumns_ = columns; }
    // True when the column's values were read with the rows (not left for reading by key).
    bool columnInList(int column) const {
        return !notLoaded_.contains(column) &&
               (!byKey_.contains(column) || laterOf_.contains(column));
    }

    int recordCount() const;
    int columnCount() const { return columns_.size(); }
    const QStringList& columns() const { return columns_; }
    int columnIndex(const QString& name) const; // case-blind, -1 when absent
    bool hasField(const QString& name) const { return columnIndex(name) >= 0; }
    // False for a photo column the list left unread.
    bool columnLoaded(int column) const { return !notLoaded_.contains(column); }

    // Current row: -1 when empty. eof: no current row (empty set, or moved past the end).
    int currentRow() const { return current_; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return recordCount() == 0; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Moves to the first row whose column equals value as a whole (text compared as given,
    // or case-blind); false if none, the position then unchanged.
    bool locate(const QString& column, const QVariant& value,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);

    QVariant field(const QString& column) const; // of the current row (or the edit buffer)
    QString text(const QString& column) const;   // field as text, NULL as empty
    QVariant value(int row, int column) const;
    void setField(const QString& column, const QVariant& value); // needs Edit or Insert state

    void append();        // starts a new row (Insert state)
    void edit();          // starts editing the current row (Edit state)
    void post();          // writes the change; throws DbError and stays in Edit/Insert
    void cancel();        // drops the change
    void deleteCurrent(); // deletes the current row from the table

signals:
    void currentChanged(int row); // after every move of the current row ("AfterScroll")
    void aboutToReset();
    void reset();             // rows replaced (open, close, refresh)
    void rowChanged(int row); // a posted edit
    void rowInserted(int row);
    void rowRemoved(int row);

private:
    struct TableInfo {
        QStringList columns; // the update table's own spelling
        QStringList primaryKey;
    };

    QVariantList whereValuesFor(const QVector<QVariant>& row, QString* where) const;
    void setCurrent(int row, bool force = false);
    void loadRows();
    void replaceRows();
    void clearRows();
    void checkBrowseMode();
    void requireOpen() const;
    int requireColumn(const QString& name) const;
    TableInfo tableInfo() const;
    QString tableColumnFor(const TableInfo& info, int column) const;
    qint64 locateRowId(const QVector<QVariant>& row) const;
    qint64 postInsert();
    qint64 postEdit();
    QVector<QVariant> reread(qint64 rowId) const;
    const schema::Table* keyedTable() const;
    struct Reading {
        QString sql;         // what the rows are read with
        QStringList columns; // the statement's own result columns
        QStringList held;    // the columns sql reads, when fewer than those; else empty
        QStringList key;
        QStringList later; // list columns read after the rows, by key (LaterColumns)
    };
    Reading reading();
    void startLaterColumns(const QStringList& later);
    QVector<QVariant> heldValues(int row) const;
    PackedRow pack(const QVector<QVariant>& values) const;
    const QVector<QVariant>& wholeRow(int row) const;
    // The rows changed: what was read by key is read again when asked for.
    void forgetReadByKey() const;

    QString name_;
    Database* db_ = nullptr;
    QString sql_;
    QVariantList params_;
    QString table_;
    QStringList columns_;
    QVector<PackedRow> rows_;
    QVector<QVariant> buffer_;
    QSet<int> changed_;
    QVector<int> slots_; // per column, its place in a held row; -1 when the rows lack it
    int heldCount_ = 0;
    QSet<int> notLoaded_;
    QStringList listColumns_;
    QSet<int> byKey_; // columns read by the row's key when asked for
    QStringList rowKey_;
    mutable int wholeRowOf_ = -1; // the one row whose columns were last read by its key
    mutable QVector<QVariant> wholeRow_;
    mutable LaterColumns later_;
    QHash<int, int> laterOf_; // a column's place among later_'s columns
    bool loadPhotos_ = false;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::Inactive;
};

} // namespace kel
