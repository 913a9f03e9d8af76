/*
 * Packs a row's values into one byte array and decodes them again on demand. The writer reserves
 * the offset table, then notes for each added value where it starts and appends its tag and bytes;
 * finish writes the closing offset, copies the buffer out and resets for the next row. Readers cut
 * a value out between two neighbouring offsets and decode it by its tag. Values must be added in
 * column order, exactly as many as the writer was built for.
 */
#include "data/PackedRow.h"

#include "data/Database.h"

#include <sqlite3.h>

#include <cstring>

namespace kel {

namespace {

enum Tag : char { TagNull, TagInteger, TagReal, TagText, TagBlob };

using Offset = quint32;

Offset offsetAt(const QByteArray& data, int slot) {
    Offset o;
    std::memcpy(&o, data.constData() + slot * sizeof(Offset), sizeof(Offset));
    return o;
}

} // namespace

// --- Writer ----------------------------------------------------------------------------------

PackedRow::Writer::Writer(int columns) : columns_(columns) {
    buffer_.reserve(1024);
    start();
}

void PackedRow::Writer::start() {
    // One slot more than there are columns, for the end of the last value: three columns take 16
    // bytes, so the first value starts at offset 16.
    buffer_.resize(qsizetype(columns_ + 1) * qsizetype(sizeof(Offset)));
    column_ = 0;
}

void PackedRow::Writer::setOffset(int slot, qsizetype at) {
    // Offsets count from the start of the buffer and have 32 bits, so a packed row must stay below
    // 4 GiB.
    const Offset o = Offset(at);
    std::memcpy(buffer_.data() + slot * sizeof(Offset), &o, sizeof o);
}

void PackedRow::Writer::tag(char t) {
    Q_ASSERT(column_ < columns_);
    // The offset is taken before the tag is appended, so it points at the tag and not behind it.
    setOffset(column_++, buffer_.size());
    buffer_.append(t);
}

void PackedRow::Writer::append(char t, const char* data, qsizetype size) {
    tag(t);
    buffer_.append(data, size);
}

void PackedRow::Writer::addNull() {
    tag(TagNull);
}

void PackedRow::Writer::add(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        addNull();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qint64 i = v.toLongLong();
        append(TagInteger, reinterpret_cast<const char*>(&i), sizeof i);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        append(TagReal, reinterpret_cast<const char*>(&d), sizeof d);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        append(TagBlob, b.constData(), b.size());
        break;
    }
    // Types without a case of their own, dates among them, are kept as their text and come back as
    // strings.
    default: {
        const QByteArray t = v.toString().toUtf8();
        append(TagText, t.constData(), t.size());
        break;
    }
    }
}

void PackedRow::Writer::addFrom(const Statement& st, int column) {
    switch (st.columnType(column)) {
    case SQLITE_INTEGER: {
        const qint64 i = st.columnInt64(column);
        append(TagInteger, reinterpret_cast<const char*>(&i), sizeof i);
        break;
    }
    case SQLITE_FLOAT: {
        const double d = st.columnDouble(column);
        append(TagReal, reinterpret_cast<const char*>(&d), sizeof d);
        break;
    }
    case SQLITE_TEXT: {
        const QByteArrayView t = st.columnTextBytes(column);
        append(TagText, t.data(), t.size());
        break;
    }
    case SQLITE_BLOB: {
        const QByteArrayView b = st.columnBlobBytes(column);
        append(TagBlob, b.data(), b.size());
        break;
    }
    default:
        addNull();
        break;
    }
}

PackedRow PackedRow::Writer::finish() {
    Q_ASSERT(column_ == columns_);
    setOffset(columns_, buffer_.size());
    PackedRow row(QByteArray(buffer_.constData(), buffer_.size()));
    // The row above owns a copy, so the buffer can be reused at once without changing it.
    start();
    return row;
}

// --- PackedRow -------------------------------------------------------------------------------

int PackedRow::columnCount() const {
    // The first offset equals the size of the offset table, so the count needs no field of its
    // own: 16 / 4 - 1 gives 3 columns.
    return data_.isEmpty() ? 0 : int(offsetAt(data_, 0) / sizeof(Offset)) - 1;
}

// The view includes the tag, so a written column is at least one byte long. An empty view means a
// column out of range or a default-built row, while empty text is a lone tag.
QByteArrayView PackedRow::entry(int column) const {
    if (column < 0 || column >= columnCount())
        return {};
    const Offset begin = offsetAt(data_, column);
    const Offset end = offsetAt(data_, column + 1);
    return QByteArrayView(data_.constData() + begin, end - begin);
}

bool PackedRow::isNull(int column) const {
    const QByteArrayView e = entry(column);
    return e.isEmpty() || e.at(0) == TagNull;
}

QVariant PackedRow::value(int column) const {
    const QByteArrayView e = entry(column);
    if (e.isEmpty())
        return {};
    const char* p = e.data() + 1;
    const qsizetype n = e.size() - 1;
    switch (e.at(0)) {
    // Integers come back as 64-bit values whatever type went in; a bool added as true reads as 1.
    case TagInteger: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        return QVariant::fromValue(v);
    }
    case TagReal: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case TagText:
        return QString::fromUtf8(p, n);
    case TagBlob:
        return QByteArray(p, n);
    default:
        return {};
    }
}

QVector<QVariant> PackedRow::values() const {
    QVector<QVariant> out(columnCount());
    for (int c = 0; c < out.size(); ++c)
        out[c] = value(c);
    return out;
}

PackedRow PackedRow::fromValues(const QVector<QVariant>& values) {
    Writer w(values.size());
    for (const QVariant& v : values)
        w.add(v);
    return w.finish();
}

} // namespace kel
