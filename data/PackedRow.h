#pragma once
// One result row in a single allocation: a table of offsets, then per column a type tag and
// the value's bytes (text kept as UTF-8, as the engine hands it over). Lists of a hundred
// thousand applicants stay a fraction of the size they would take as QVariants, and loading
// them skips building a QString for every cell.

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <QVector>

namespace kel {

class Statement;

class PackedRow {
public:
    PackedRow() = default;

    int columnCount() const;
    QVariant value(int column) const;
    bool isNull(int column) const;
    QVector<QVariant> values() const;

    static PackedRow fromValues(const QVector<QVariant>& values);

    // Builds rows column by column in one scratch buffer reused from row to row; each
    // finished row is an exact-size copy.
    class Writer {
    public:
        explicit Writer(int columns);
        void addNull();
        void add(const QVariant& value);
        // The column of a statement's current row.
        void addFrom(const Statement& st, int column);
        PackedRow finish();

    private:
        void start();
        void setOffset(int slot, qsizetype at);
        void tag(char t);
        void append(char t, const char* data, qsizetype size);

        int columns_;
        int column_ = 0;
        QByteArray buffer_;
    };

private:
    explicit PackedRow(QByteArray data) : data_(std::move(data)) {}
    QByteArrayView entry(int column) const;
    QByteArray data_;
};

} // namespace kel
