/*
 * Holds the rows of one query in memory with a current row, and writes edits back to one table.
 * Loading first settles which columns are read with the list, then stores the rows packed and
 * records where each column's value comes from: the packed row, a later read by key, or nowhere
 * for photos left out. value() follows that record. Edits collect in buffer_ and changed_ until
 * post() writes them and rereads the stored row; moving the cursor posts them as well. What was
 * read by key is cached by row number, so it must be forgotten whenever rows_ changes.
 */
#include "data/Dataset.h"

#include "data/Schema.h"
#include "data/SqlText.h"

#include <algorithm>

namespace kel {

namespace {

using sqltext::quoteName;

bool isPhotoColumn(const QString& name) {
    return name.compare(schema::kPhotoColumn, Qt::CaseInsensitive) == 0;
}

QStringList columnsOf(Database& db, const QString& schemaName, const QString& table) {
    const QString pragma =
        schemaName.isEmpty()
            ? QStringLiteral("PRAGMA table_info(")
            : QStringLiteral("PRAGMA ") + quoteName(schemaName) + QStringLiteral(".table_info(");
    const RowSet info = db.query(pragma + quoteName(table) + QLatin1Char(')'));
    QStringList names;
    for (int r = 0; r < info.size(); ++r)
        names << info.value(r, QStringLiteral("name")).toString();
    return names;
}

// Preparing is enough to learn the names; the statement is not stepped here, so no row is read.
QStringList columnNamesOf(const Statement& st) {
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i)
        names << st.columnName(i);
    return names;
}

// The engine gives a column from an index only among a table's first 63 columns: a list
// column past those would send the list's reading through the table's own pages (every
// applicant's, photo and all), so such columns are read by key for the rows shown instead.
// That needs a key of one column.
constexpr int kIndexableColumns = 63;

QStringList laterColumns(const schema::Table& table, const QStringList& listColumns) {
    QStringList later;
    if (table.primaryKey.size() != 1)
        return later;
    // Positions count from 0, so position 63 is the 64th column. In a table of 70 columns,
    // positions 63 to 69 are looked at, and those the list shows are returned.
    for (int i = kIndexableColumns; i < table.columns.size(); ++i)
        if (listColumns.contains(table.columns.at(i).name, Qt::CaseInsensitive))
            later << table.columns.at(i).name;
    return later;
}

} // namespace

Dataset::Dataset(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

// --- opening ---------------------------------------------------------------------------------

void Dataset::open(Database& db, const QString& sql, const QVariantList& params) {
    // Unposted changes are discarded here, while refresh() posts them: the buffer is laid out for
    // the old statement's columns.
    if (state_ == State::Edit || state_ == State::Insert)
        cancel();
    // Just the pointer is kept, so the database must outlive the use of this set.
    db_ = &db;
    sql_ = sql;
    params_ = params;
    // When the statement has no single source table known to the schema, table_ stays empty. The
    // rows can still be browsed, but tableInfo() refuses to write until setUpdateTable() names a
    // table.
    const schema::Table* t = schema::findTable(sqltext::singleSourceTable(sql));
    table_ = t ? t->name : QString();
    replaceRows();
    // Set directly rather than through setCurrent(), so that listeners hear reset() first, with
    // rows and position already in agreement, and currentChanged() after it.
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    state_ = State::Browse;
    emit reset();
    emit currentChanged(current_);
}

// The table whose key finds a row of this list again, when the list may read some of its
// columns by that key: a plain "select ... from <table>" on a table of our schema with one.
const schema::Table* Dataset::keyedTable() const {
    // The names differ once setUpdateTable() has chosen a table other than the one being read. Its
    // key would not belong to these rows, so the narrow reading is given up.
    if (listColumns_.isEmpty() ||
        sqltext::singleSourceTable(sql_).compare(table_, Qt::CaseInsensitive) != 0)
        return nullptr;
    const schema::Table* t = schema::findTable(table_);
    return t && !t->primaryKey.isEmpty() ? t : nullptr;
}

// The statement's columns, and the statement the rows are read with: without photos unless
// asked for, and with list columns, only those and the key (the other columns are then read
// by a row's key when asked for).
Dataset::Reading Dataset::reading() {
    const sqltext::ColumnLookup lookup = [this](const QString& s, const QString& table) {
        return columnsOf(*db_, s, table);
    };
    const auto photo = [this](const QString& column) {
        return !loadPhotos_ && isPhotoColumn(column);
    };
    if (const schema::Table* keyed = keyedTable()) {
        const QStringList tableColumns = keyed->columnNames();
        const QStringList later = laterColumns(*keyed, listColumns_);
        // With table columns id, name, phone and memo, key id and list column name, phone and memo
        // are left out while id and name are read. A column that is not the table's own, such as a
        // calculated one, stays in.
        const auto leaveOut = [&](const QString& column) {
            return photo(column) || later.contains(column, Qt::CaseInsensitive) ||
                   (tableColumns.contains(column, Qt::CaseInsensitive) &&
                    !listColumns_.contains(column, Qt::CaseInsensitive) &&
                    !keyed->primaryKey.contains(column, Qt::CaseInsensitive));
        };
        // The statement's columns are learnt from the form with NULL in place of the columns
        // left out, so that not even preparing it touches them.
        const QString asNull = sqltext::withoutColumns(sql_, leaveOut, lookup);
        const QString narrow =
            sqltext::withoutColumns(sql_, leaveOut, lookup, sqltext::LeftOut::Drop);
        // If either form equals the original text, nothing was left out and the plain reading
        // below serves. Otherwise columns is what callers see, and held is what a packed row
        // contains.
        if (asNull != sql_ && narrow != sql_) {
            Reading r{narrow, columnNamesOf(db_->prepare(asNull)),
                      columnNamesOf(db_->prepare(narrow)), keyed->primaryKey, later};
            const bool hasKey = std::all_of(r.key.cbegin(), r.key.cend(), [&](const QString& k) {
                return r.held.contains(k, Qt::CaseInsensitive);
            });
            if (hasKey) // without its key a row could not be read again
                return r;
        }
    }
    // held and key stay empty, which tells loadRows() that a packed row has the statement's
    // columns one for one.
    Reading r;
    r.sql = sqltext::withoutColumns(sql_, photo, lookup);
    r.columns = columnNamesOf(db_->prepare(r.sql));
    return r;
}

// Works out where each column's value will sit, then reads the rows. The layout members are
// replaced after the last step, so a query that fails halfway does not leave a new layout half
// set.
void Dataset::loadRows() {
    const Reading r = reading();
    QVector<int> places;
    QSet<int> notLoaded;
    QSet<int> byKey;
    const QStringList& held = r.held.isEmpty() ? r.columns : r.held;
    // A held column serves one visible column, so two columns of the same name get separate slots.
    // Columns id, memo, name with held id, name give places 0, -1, 1.
    QVector<bool> taken(held.size(), false);
    for (const QString& column : r.columns) {
        int slot = -1;
        for (int h = 0; h < held.size() && slot < 0; ++h)
            if (!taken.at(h) && held.at(h).compare(column, Qt::CaseInsensitive) == 0)
                slot = h;
        if (slot >= 0)
            taken[slot] = true;
        places << slot;
        const int c = int(places.size()) - 1;
        // Tested before the slot: a photo dropped from the narrow statement has no slot either,
        // and would otherwise be counted among the columns fetched by key.
        if (!loadPhotos_ && isPhotoColumn(column))
            notLoaded.insert(c); // not read: the statement has NULL in its place
        else if (slot < 0)
            byKey.insert(c);
    }
    Statement st = db_->prepare(r.sql);
    st.bindAll(params_);
    QVector<bool> skip(held.size(), false);
    for (int c : notLoaded)
        if (places.at(c) >= 0)
            skip[places.at(c)] = true;
    QVector<PackedRow> rows;
    PackedRow::Writer writer(held.size());
    while (st.step()) {
        for (int i = 0; i < held.size(); ++i) {
            if (skip.at(i))
                writer.addNull();
            else
                writer.addFrom(st, i);
        }
        rows << writer.finish();
    }
    columns_ = r.columns;
    slots_ = places;
    heldCount_ = held.size();
    notLoaded_ = notLoaded;
    byKey_ = byKey;
    rowKey_ = byKey.isEmpty() ? QStringList() : r.key;
    rows_ = std::move(rows);
    buffer_.clear();
    changed_.clear();
    // Runs after columns_, byKey_, rowKey_ and rows_ are set, since it takes names, the row count
    // and key values from them.
    startLaterColumns(r.later);
    forgetReadByKey();
}

void Dataset::startLaterColumns(const QStringList& later) {
    laterOf_.clear();
    later_.clear();
    if (later.isEmpty())
        return;
    QStringList names;
    // byKey_ has no fixed order, so laterOf_ notes the position each column got in names; value()
    // asks later_ by that position.
    for (int c : std::as_const(byKey_)) {
        if (later.contains(columns_.at(c), Qt::CaseInsensitive)) {
            laterOf_.insert(c, int(names.size()));
            names << columns_.at(c);
        }
    }
    const int key = columnIndex(rowKey_.first());
    // The key value comes out of the packed row: reading() accepts a narrow statement only when
    // the key is among its held columns.
    later_.start(*db_, table_, rowKey_.first(), names, int(rows_.size()),
                 [this, key](int row) { return value(row, key); });
}

// Both caches go by row number. After an insert, an edit, a removal or a reload the same number
// may mean another record or other values, so the callers run this before they signal the change.
void Dataset::forgetReadByKey() const {
    wholeRowOf_ = -1;
    later_.forget(int(rows_.size()));
}

// The values of a row that the list holds, NULL for the others.
QVector<QVariant> Dataset::heldValues(int row) const {
    QVector<QVariant> values(columns_.size());
    const PackedRow& packed = rows_.at(row);
    for (int c = 0; c < columns_.size(); ++c)
        if (slots_.at(c) >= 0)
            values[c] = packed.value(slots_.at(c));
    return values;
}

// The reverse of heldValues(): values of columns without a slot are dropped, to be read by key
// again when asked for.
PackedRow Dataset::pack(const QVector<QVariant>& values) const {
    QVector<QVariant> held(heldCount_);
    for (int c = 0; c < columns_.size(); ++c)
        if (slots_.at(c) >= 0)
            held[slots_.at(c)] = values.at(c);
    return PackedRow::fromValues(held);
}

// The statement and its parameters stay, but with the state Inactive requireOpen() refuses further
// work, refresh() included, until open() is called.
void Dataset::clearRows() {
    columns_.clear();
    rows_ = {};
    buffer_.clear();
    changed_.clear();
    slots_.clear();
    heldCount_ = 0;
    notLoaded_.clear();
    byKey_.clear();
    rowKey_.clear();
    laterOf_.clear();
    later_.clear();
    forgetReadByKey();
    current_ = -1;
    eof_ = bof_ = true;
    state_ = State::Inactive;
}

// Unposted changes are dropped without being written.
void Dataset::close() {
    emit aboutToReset();
    clearRows();
    emit reset();
}

// Loads the statement's rows in place of the old ones; a failed load leaves the set empty.
void Dataset::replaceRows() {
    // On success the caller emits the matching reset() once it is ready; on failure it is emitted
    // below, before the exception travels on.
    emit aboutToReset();
    rows_ = {}; // the old rows go before the new ones come: one list in memory at a time
    try {
        loadRows();
    } catch (...) {
        clearRows();
        emit reset();
        throw;
    }
}

void Dataset::refresh() {
    requireOpen();
    // Posts a pending edit first; if that throws, the old rows stay. The position is read
    // afterwards because posting an insert moves it to the new row.
    checkBrowseMode();
    const int keep = current_;
    replaceRows();
    emit reset();
    if (rows_.isEmpty()) {
        current_ = -1;
        eof_ = bof_ = true;
        emit currentChanged(-1);
        return;
    }
    eof_ = bof_ = false;
    // The row number is kept, not the record: with position 9 and 5 rows left, the current row
    // becomes 4. The signal is forced because the same number may now hold other data.
    setCurrent(qBound(0, keep, int(rows_.size()) - 1), true);
}

void Dataset::setUpdateTable(const QString& table) {
    table_ = table;
}

// --- navigation ------------------------------------------------------------------------------

int Dataset::recordCount() const {
    return rows_.size();
}

int Dataset::columnIndex(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Dataset::setCurrent(int row, bool force) {
    if (row == current_ && !force)
        return;
    current_ = row;
    emit currentChanged(row);
}

void Dataset::first() {
    requireOpen();
    checkBrowseMode();
    bof_ = true;
    eof_ = rows_.isEmpty();
    setCurrent(rows_.isEmpty() ? -1 : 0, true);
}

void Dataset::last() {
    requireOpen();
    checkBrowseMode();
    // Standing on the last row does not set eof_; that takes a next() that finds no further row.
    // With 3 rows, last() goes to row 2, and next() stays there and sets eof_.
    bof_ = eof_ = rows_.isEmpty();
    setCurrent(int(rows_.size()) - 1, true);
}

void Dataset::next() {
    requireOpen();
    checkBrowseMode();
    if (current_ + 1 >= rows_.size()) {
        eof_ = true;
        return;
    }
    bof_ = eof_ = false;
    setCurrent(current_ + 1);
}

void Dataset::prior() {
    requireOpen();
    checkBrowseMode();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    bof_ = eof_ = false;
    setCurrent(current_ - 1);
}

void Dataset::moveTo(int row) {
    requireOpen();
    checkBrowseMode();
    // Checked after the pending edit was posted, so a row just appended by it counts. A row out of
    // range is ignored, though the edit has been written by then.
    if (row < 0 || row >= rows_.size())
        return;
    bof_ = eof_ = false;
    setCurrent(row, true);
}

// Searches from the first row and moves to the first match; without one the position is not moved
// by the search. A column read by key through wholeRow() costs one query per row visited.
bool Dataset::locate(const QString& column, const QVariant& value, Qt::CaseSensitivity cs) {
    requireOpen();
    const int c = requireColumn(column);
    checkBrowseMode();
    for (int r = 0; r < rows_.size(); ++r) {
        const QVariant v = this->value(r, c);
        const bool bothNull = v.isNull() && value.isNull();
        // NULL matches NULL and nothing else, not even an empty text. Other values are compared as
        // text, so the number 5 matches "5".
        if (bothNull ||
            (!v.isNull() && !value.isNull() && v.toString().compare(value.toString(), cs) == 0)) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

// --- fields ----------------------------------------------------------------------------------

void Dataset::requireOpen() const {
    if (state_ == State::Inactive)
        throw Error(QStringLiteral("数据集 %1 未打开").arg(name_));
}

int Dataset::requireColumn(const QString& name) const {
    const int c = columnIndex(name);
    if (c < 0)
        throw Error(QStringLiteral("数据集 %1 中没有字段：%2").arg(name_, name));
    return c;
}

QVariant Dataset::field(const QString& column) const {
    const int c = requireColumn(column);
    // While editing, callers see the unposted values. A closed set has no columns, so
    // requireColumn() has already thrown for it.
    if (state_ == State::Edit || state_ == State::Insert)
        return buffer_.at(c);
    return value(current_, c);
}

QString Dataset::text(const QString& column) const {
    const QVariant v = field(column);
    return v.isNull() ? QString() : v.toString();
}

QVariant Dataset::value(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size())
        return {};
    // Comes before the byKey_ test because these columns are in byKey_ too, and would otherwise be
    // read row by row through wholeRow().
    if (const auto later = laterOf_.constFind(column); later != laterOf_.constEnd())
        return later_.value(row, later.value());
    if (byKey_.contains(column))
        return wholeRow(row).at(column);
    const int slot = slots_.at(column);
    return slot < 0 ? QVariant() : rows_.at(row).value(slot);
}

// Every column of a row, those the list left out read by the row's key. The last row read
// is kept: a form or a grid line asks for many fields of one row in turn.
const QVector<QVariant>& Dataset::wholeRow(int row) const {
    // The returned reference points into the cache and holds until another row is read or the
    // cache is refilled; a caller that needs the values longer must copy them.
    if (row == wholeRowOf_)
        return wholeRow_;
    QVector<QVariant> values = heldValues(row);
    if (!byKey_.isEmpty()) {
        QStringList names;
        QVector<int> positions;
        for (int c = 0; c < columns_.size(); ++c) {
            if (byKey_.contains(c)) {
                names << quoteName(columns_.at(c));
                positions << c;
            }
        }
        QStringList terms;
        QVariantList keys;
        for (const QString& k : rowKey_) {
            terms << quoteName(k) + QStringLiteral(" = ?");
            keys << values.at(columnIndex(k));
        }
        const RowSet stored =
            db_->query(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM ") + quoteName(table_) +
                           QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND ")),
                       keys);
        // If the record is gone from the table, the columns left out stay NULL while the held ones
        // keep their loaded values.
        if (!stored.isEmpty())
            for (int i = 0; i < positions.size(); ++i)
                values[positions.at(i)] = stored.rows.first().at(i);
    }
    wholeRow_ = std::move(values);
    wholeRowOf_ = row;
    return wholeRow_;
}

void Dataset::setField(const QString& column, const QVariant& value) {
    const int c = requireColumn(column);
    if (state_ != State::Edit && state_ != State::Insert)
        throw Error(QStringLiteral("数据集 %1 不在编辑状态").arg(name_));
    buffer_[c] = value;
    // Marks the column as touched even if the value is the same; postEdit() sorts out what really
    // differs.
    changed_.insert(c);
}

// --- editing ---------------------------------------------------------------------------------

void Dataset::append() {
    requireOpen();
    checkBrowseMode();
    // A buffer of NULLs, one for each column. The current row stays where it is until post() has
    // added the new one.
    buffer_ = QVector<QVariant>(columns_.size());
    changed_.clear();
    state_ = State::Insert;
}

void Dataset::edit() {
    requireOpen();
    // An edit or insert already under way goes on with its buffer untouched.
    if (state_ != State::Browse)
        return;
    if (current_ < 0)
        throw Error(QStringLiteral("数据集 %1 没有当前记录").arg(name_));
    // The whole row is fetched, columns left out of the list included, so that field() can answer
    // for them from the buffer.
    buffer_ = wholeRow(current_);
    changed_.clear();
    state_ = State::Edit;
}

void Dataset::cancel() {
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    buffer_.clear();
    changed_.clear();
    state_ = State::Browse;
}

// Despite its name this may write to the database, and so may throw. An append() with no field set
// is dropped here, whereas calling post() directly would insert a row of defaults.
void Dataset::checkBrowseMode() {
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    if (changed_.isEmpty())
        cancel();
    else
        post();
}

void Dataset::post() {
    if (state_ != State::Edit && state_ != State::Insert)
        throw Error(QStringLiteral("数据集 %1 不在编辑状态").arg(name_));
    // If postInsert() or postEdit() throws, the buffer and the state are still as they were, so
    // the entry can be corrected or cancelled.
    if (state_ == State::Insert) {
        const qint64 rowId = postInsert();
        // The new row goes to the end whatever order or filter the statement has; a refresh() puts
        // it in its place. reread() starts from the buffer, so the buffer is cleared afterwards.
        rows_.append(pack(reread(rowId)));
        forgetReadByKey();
        buffer_.clear();
        changed_.clear();
        // Back to Browse before the signals, so that a listener calling field() reads the stored
        // row and not the emptied buffer.
        state_ = State::Browse;
        bof_ = eof_ = false;
        emit rowInserted(rows_.size() - 1);
        setCurrent(rows_.size() - 1, true);
        return;
    }
    const qint64 rowId = postEdit();
    // postEdit() returns -1 when no value really differed; nothing was written and the packed row
    // stands.
    if (rowId >= 0)
        rows_[current_] = pack(reread(rowId));
    forgetReadByKey();
    buffer_.clear();
    changed_.clear();
    state_ = State::Browse;
    emit rowChanged(current_);
}

void Dataset::deleteCurrent() {
    requireOpen();
    // Unposted changes are discarded, not written, before the row is deleted.
    if (state_ == State::Insert || state_ == State::Edit)
        cancel();
    if (current_ < 0)
        throw Error(QStringLiteral("数据集 %1 没有当前记录").arg(name_));
    const qint64 rowId = locateRowId(heldValues(current_));
    db_->exec(QStringLiteral("DELETE FROM ") + quoteName(table_) +
                  QStringLiteral(" WHERE rowid = ?"),
              {rowId});
    const int removed = current_;
    rows_.remove(removed);
    forgetReadByKey();
    emit rowRemoved(removed);
    eof_ = bof_ = rows_.isEmpty();
    // The following record moves up into the removed place, so the number often stays the same and
    // the signal is forced. Removing row 4 of 5 by number gives row 3; removing the last one left
    // gives -1.
    setCurrent(qMin(removed, int(rows_.size()) - 1), true);
}

// --- writing back ----------------------------------------------------------------------------

Dataset::TableInfo Dataset::tableInfo() const {
    if (table_.isEmpty())
        throw Error(QStringLiteral("数据集 %1 没有可更新的数据表").arg(name_));
    const RowSet info =
        db_->query(QStringLiteral("PRAGMA table_info(") + quoteName(table_) + QLatin1Char(')'));
    if (info.isEmpty())
        throw DbError(QStringLiteral("数据表不存在：") + table_);
    TableInfo t;
    QVector<QPair<qint64, QString>> keyed;
    for (int r = 0; r < info.size(); ++r) {
        const QString name = info.value(r, QStringLiteral("name")).toString();
        t.columns << name;
        // pk is 0 for a column outside the key, otherwise its place in the key counted from 1.
        // Sorting by it restores the key's own order, which may differ from the order of the
        // columns.
        if (const qint64 pk = info.value(r, QStringLiteral("pk")).toLongLong(); pk > 0)
            keyed.append({pk, name});
    }
    std::sort(keyed.begin(), keyed.end());
    for (const auto& k : keyed)
        t.primaryKey << k.second;
    return t;
}

// Gives the table's own spelling of the name, or an empty text for a column the table does not
// have, such as a calculated one.
QString Dataset::tableColumnFor(const TableInfo& info, int column) const {
    for (const QString& c : info.columns)
        if (c.compare(columns_.at(column), Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// Rows are found by the table's primary key when the list carries it, otherwise by every
// value the list loaded (compared null-safe).
QVariantList Dataset::whereValuesFor(const QVector<QVariant>& row, QString* where) const {
    const TableInfo info = tableInfo();
    QStringList terms;
    QVariantList values;
    bool keyInList = !info.primaryKey.isEmpty();
    for (const QString& k : info.primaryKey)
        keyInList = keyInList && columnIndex(k) >= 0;
    for (int c = 0; c < columns_.size(); ++c) {
        const QString col = tableColumnFor(info, c);
        // A photo not loaded is NULL in the list whatever is stored, so comparing it would miss
        // the row. With the whole key at hand, the other columns are skipped.
        if (col.isEmpty() || notLoaded_.contains(c) ||
            (keyInList && !info.primaryKey.contains(col, Qt::CaseInsensitive)))
            continue;
        terms << quoteName(col) + QStringLiteral(" IS ?");
        values << row.at(c);
    }
    if (terms.isEmpty())
        throw Error(QStringLiteral("数据集 %1 无法定位要更新的记录").arg(name_));
    *where = terms.join(QStringLiteral(" AND "));
    return values;
}

// Later statements address the row by rowid, so the table must have one. Without a key in the
// list, a row with any compared value changed since loading is not found and this throws; of
// several identical rows, one is taken.
qint64 Dataset::locateRowId(const QVector<QVariant>& row) const {
    QString where;
    const QVariantList values = whereValuesFor(row, &where);
    const QVariant id =
        db_->scalar(QStringLiteral("SELECT rowid FROM ") + quoteName(table_) +
                        QStringLiteral(" WHERE ") + where + QStringLiteral(" LIMIT 1"),
                    values);
    if (id.isNull())
        throw DbError(QStringLiteral("记录已被修改或删除，无法定位"));
    return id.toLongLong();
}

qint64 Dataset::postInsert() {
    const TableInfo info = tableInfo();
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (int c = 0; c < columns_.size(); ++c) {
        // Columns never set are not named, so the table's defaults apply to them; one set to NULL
        // is named and stored as NULL.
        if (!changed_.contains(c))
            continue;
        const QString col = tableColumnFor(info, c);
        if (col.isEmpty())
            throw Error(QStringLiteral("字段 %1 不是数据表 %2 的列").arg(columns_.at(c), table_));
        names << quoteName(col);
        marks << QStringLiteral("?");
        values << buffer_.at(c);
    }
    const QString target = QStringLiteral("INSERT INTO ") + quoteName(table_);
    // SQL has no form with empty column and value lists, so a row without any set field needs this
    // one.
    if (names.isEmpty())
        db_->exec(target + QStringLiteral(" DEFAULT VALUES"));
    else
        db_->exec(target + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                      QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                      QLatin1Char(')'),
                  values);
    return db_->lastInsertRowId();
}

// Only the fields that changed are written, so a photo the list never loaded stays as it is.
qint64 Dataset::postEdit() {
    const TableInfo info = tableInfo();
    // A copy, since wholeRow() returns its cache.
    const QVector<QVariant> original = wholeRow(current_);
    QStringList sets;
    QVariantList values;
    for (int c = 0; c < columns_.size(); ++c) {
        if (!changed_.contains(c))
            continue;
        // The null test keeps NULL and an empty value apart even where QVariant finds them equal.
        // A photo not loaded is written whenever it was set, because its NULL here says nothing of
        // the stored one: setting it to NULL must still remove the photo.
        if (!notLoaded_.contains(c) && buffer_.at(c) == original.at(c) &&
            buffer_.at(c).isNull() == original.at(c).isNull())
            continue;
        const QString col = tableColumnFor(info, c);
        if (col.isEmpty())
            throw Error(QStringLiteral("字段 %1 不是数据表 %2 的列").arg(columns_.at(c), table_));
        sets << quoteName(col) + QStringLiteral(" = ?");
        values << buffer_.at(c);
    }
    if (sets.isEmpty())
        return -1;
    // Looked up by the loaded values, not the edited ones, because the stored row still has the
    // old ones. The rowid is bound last, to match the final placeholder.
    const qint64 rowId = locateRowId(original);
    values << rowId;
    db_->exec(QStringLiteral("UPDATE ") + quoteName(table_) + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?"),
              values);
    return rowId;
}

// The stored row as the engine now has it (defaults, assigned ids, type affinity).
QVector<QVariant> Dataset::reread(qint64 rowId) const {
    const TableInfo info = tableInfo();
    // Starting from the buffer, columns the table does not have keep their entered values, and so
    // does the whole row if it cannot be read back.
    QVector<QVariant> row = buffer_;
    QStringList names;
    QVector<int> positions;
    for (int c = 0; c < columns_.size(); ++c) {
        if (notLoaded_.contains(c)) {
            // A photo just written is not kept in the list either, in line with the rows loaded
            // without photos.
            row[c] = QVariant();
            continue;
        }
        const QString col = tableColumnFor(info, c);
        if (col.isEmpty())
            continue;
        names << quoteName(col);
        positions << c;
    }
    if (names.isEmpty())
        return row;
    const RowSet stored = db_->query(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                                         QStringLiteral(" FROM ") + quoteName(table_) +
                                         QStringLiteral(" WHERE rowid = ?"),
                                     {rowId});
    if (stored.isEmpty())
        return row;
    for (int i = 0; i < positions.size(); ++i)
        row[positions.at(i)] = stored.rows.first().at(i);
    return row;
}

} // namespace kel
