#pragma once
// The exchange XML the central system and other installations read: a GBK document
// "persons" with one "person" per row, one element per mapped field, the photo as Base64,
// and for applicants their work history as "resumes". Written by streaming, so a file of
// 2000 applicants with photos never stands in memory as a whole.

#include <QString>
#include <QStringList>
#include <QVector>

namespace kel {
class Database;
class Statement;

// The rows per exchange file (applicants, restriction list, collection units).
inline constexpr int kRowsPerExchangeFile = 2000;

// Element names and the fields that fill them, in file order. Empty: the rows' own columns.
struct ExchangeMapping {
    QStringList elements;
    QStringList fields;
    bool isEmpty() const { return elements.isEmpty(); }
};

// One line of a mapping file (conf/datatoweb, conf/webtodata): "element=field", or one name
// for both; everything trimmed. number counts from 1, for messages.
struct MappingLine {
    int number = 0;
    QString text;
    QString element;
    QString field;
};
// The lines of a mapping file as written (GBK, UTF-8 when it is valid UTF-8); the line break
// that ends the last line starts no line of its own. Throws Error when the file cannot be read.
QVector<MappingLine> ReadMappingLines(const QString& path);

// Reads a mapping file ("conf/datatoweb"): one line per element, "element=field" or a name
// for both, each line trimmed. The file is GBK (UTF-8 when it is valid UTF-8). Throws Error
// naming the file and the line for an empty line or a name that cannot be an element.
ExchangeMapping ReadExchangeMapping(const QString& path);

// A statement being walked row by row, across several files.
class RowCursor {
public:
    explicit RowCursor(Statement& statement);
    bool atEnd() const { return atEnd_; }
    void next();
    Statement& statement() { return st_; }

private:
    Statement& st_;
    bool atEnd_ = true;
};

// WritePersonsXml: writes the rows from the cursor's current one on, at most
// kRowsPerExchangeFile, leaving the cursor on the row after the last one written. Values are
// the columns' text with blanks and control characters trimmed from both ends; a BLOB (the
// photo) is its bytes in Base64 (JpegToText). With resumesFrom, each person whose element
// "id" names an applicant staged in querytemp gets that applicant's work history
// (AppendResumes). An existing file is replaced only after the question
// "<file> 已经存在,想要覆盖吗?"; the number of rows written, or -1 when the operator declined.
// Throws Error when a mapped field is not a column of the rows or the file cannot be
// written.
int WritePersonsXml(const QString& file, RowCursor& rows, const ExchangeMapping& mapping = {},
                    Database* resumesFrom = nullptr);

} // namespace kel
