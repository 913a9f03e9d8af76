/*
 * Turns rows of a database query into the exchange XML, and reads the mapping files that say which
 * column fills which element. A mapping file is split into lines, checked line by line and turned
 * into two parallel lists, which the export resolves to column positions once before it opens the
 * output file. From then on each row goes straight from the statement through libxml2 into a
 * QFile, one value at a time. The cursor is shared between calls: it keeps its place in the query,
 * so calling the export again with the same cursor carries on with the next rows. Failures travel
 * as Error exceptions; a declined overwrite is the one outcome told by the return value.
 */
#include "exchange/ExchangeXml.h"

#include "common/StoredDate.h"

#include "common/Error.h"
#include "common/Messages.h"
#include "common/TextCodec.h"
#include "common/UiServices.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "exchange/PhotoText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#include <sqlite3.h>

#include <memory>

namespace kel {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Blanks and control characters leave both ends; inside, the control characters an XML
// document cannot carry are dropped, so no value can make the file unreadable.
QString xmlSafe(const QString& value, qsizetype begin, qsizetype end) {
    // The range is half open, so begin equal to end gives empty text.
    QString text;
    text.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = value.at(i).unicode();
        if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            text.append(QChar(c));
    }
    return text;
}

// Trims by code value, up to and including 0x20, so a full-width space stays. For example, two
// blanks, "ab", character 0x01, "c" and a line feed first lose both ends and then the 0x01,
// leaving "abc". For text of blanks alone begin reaches end and the second loop has nothing to do.
QString exchangeText(const QString& value) {
    qsizetype begin = 0, end = value.size();
    while (begin < end && value.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && value.at(end - 1).unicode() <= 0x20)
        --end;
    return xmlSafe(value, begin, end);
}

// Text of a column as the database holds it (NULL as empty text).
QString columnText(Statement& st, int column) {
    switch (st.columnType(column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QString::number(st.columnInt64(column));
    case SQLITE_FLOAT:
        return QString::number(st.columnDouble(column));
    default: {
        const QByteArrayView bytes = st.columnBytes(column);
        return QString::fromUtf8(bytes.data(), bytes.size());
    }
    }
}

// A short write counts as a failure: -1 makes libxml2 report an error from its own call, which
// check() then turns into an exception.
int callbackWrite(void* context, const char* buffer, int len) {
    auto* file = static_cast<QFile*>(context);
    return file->write(buffer, len) == len ? len : -1;
}

// The QFile belongs to Writer, and finish() still needs it open after libxml2 has let go of its
// buffer.
int callbackClose(void*) {
    return 0;
}

// Owns the output file and the libxml2 writer on top of it. Only finish() completes a document and
// reports late write errors; destruction without it just releases both, and the partly written
// file stays on disk.
class Writer {
public:
    explicit Writer(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("无法写入文件：") + native(path) + QStringLiteral("（") +
                        file_.errorString() + QStringLiteral("）"));
        xmlOutputBufferPtr out =
            xmlOutputBufferCreateIO(callbackWrite, callbackClose, &file_, nullptr);
        w_ = out ? xmlNewTextWriter(out) : nullptr;
        if (!w_) {
            // Once created, the text writer owns the buffer; only when that creation failed must
            // it be closed here.
            if (out)
                xmlOutputBufferClose(out);
            fail();
        }
        xmlTextWriterSetIndent(w_, 1);
        xmlTextWriterSetIndentString(w_, BAD_CAST "  ");
    }
    // Runs before file_ is destroyed, which matters because freeing the writer can still push
    // buffered output through callbackWrite.
    ~Writer() {
        if (w_)
            xmlFreeTextWriter(w_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void check(int rc) {
        if (rc < 0)
            fail();
    }
    void start(const QByteArray& name) {
        check(xmlTextWriterStartElement(w_, BAD_CAST name.constData()));
    }
    void end() { check(xmlTextWriterEndElement(w_)); }
    void text(const QString& value) {
        if (!value.isEmpty())
            check(xmlTextWriterWriteString(w_, BAD_CAST value.toUtf8().constData()));
    }
    // Base64 has no character that needs escaping; written as it is, its CR LF pairs stay
    // in the file exactly.
    void raw(const QByteArray& ascii) {
        if (!ascii.isEmpty())
            check(xmlTextWriterWriteRawLen(w_, BAD_CAST ascii.constData(), int(ascii.size())));
    }
    void element(const QByteArray& name, const QString& value) {
        start(name);
        text(value);
        end();
    }
    xmlTextWriterPtr get() { return w_; }
    // The order counts: freeing the writer hands its last bytes to the QFile, and only then can
    // the flush show whether they reached the disk. w_ is cleared so that the destructor does not
    // free it again.
    void finish() {
        check(xmlTextWriterEndDocument(w_));
        check(xmlTextWriterFlush(w_));
        xmlFreeTextWriter(w_);
        w_ = nullptr;
        if (!file_.flush() || file_.error() != QFile::NoError)
            fail();
        file_.close();
    }

private:
    [[noreturn]] void fail() {
        throw Error(QStringLiteral("无法写入文件：") + native(file_.fileName()) +
                    (file_.error() != QFile::NoError
                         ? QStringLiteral("（") + file_.errorString() + QStringLiteral("）")
                         : QString()));
    }
    QFile file_;
    xmlTextWriterPtr w_ = nullptr;
};

bool validElementName(const QString& name) {
    return xmlValidateName(BAD_CAST name.toUtf8().constData(), 0) == 0;
}

} // namespace

QVector<MappingLine> ReadMappingLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件：") + native(path) + QStringLiteral("（") +
                    file.errorString() + QStringLiteral("）"));
    QString content = codec::decodeLocal(file.readAll());
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF pairs must already be gone here; replacing lone CRs first would turn each pair into
    // two breaks and produce empty lines.
    content.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList texts = content.split(QLatin1Char('\n'));
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    QVector<MappingLine> lines;
    lines.reserve(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        MappingLine l;
        l.number = i + 1;
        l.text = texts.at(i).trimmed();
        // The first "=" divides the line, so "a=b=c" gives element "a" and field "b=c".
        const qsizetype eq = l.text.indexOf(QLatin1Char('='));
        l.element = eq < 0 ? l.text : l.text.left(eq).trimmed();
        l.field = eq < 0 ? l.text : l.text.mid(eq + 1).trimmed();
        lines << l;
    }
    return lines;
}

ExchangeMapping ReadExchangeMapping(const QString& path) {
    ExchangeMapping m;
    for (const MappingLine& l : ReadMappingLines(path)) {
        const QString where = native(path) + QStringLiteral(" 第 ") + QString::number(l.number) +
                              QStringLiteral(" 行");
        // Tested before the name check, which would reject an empty line too, but with a less
        // helpful message.
        if (l.text.isEmpty())
            throw Error(where + QStringLiteral("是空行：每一行都是一个数据项"));
        if (!validElementName(l.element) || l.field.isEmpty())
            throw Error(where + QStringLiteral("不是有效的对应关系：") + l.text);
        m.elements << l.element;
        m.fields << l.field;
    }
    if (m.elements.isEmpty())
        throw Error(QStringLiteral("文件中没有任何对应关系：") + native(path));
    return m;
}

// Steps at once, so atEnd() is right before the first row is used and an empty result starts at
// its end.
RowCursor::RowCursor(Statement& statement) : st_(statement) {
    atEnd_ = !st_.step();
}

// Stepping a finished SQLite statement again can restart the query, so the end is final here.
void RowCursor::next() {
    if (!atEnd_)
        atEnd_ = !st_.step();
}

// Everything that can be refused beforehand, the overwrite and unknown fields, is settled before
// Writer truncates the file; the cursor has not moved by then either.
int WritePersonsXml(const QString& file, RowCursor& rows, const ExchangeMapping& mapping,
                    Database* resumesFrom) {
    if (QFileInfo::exists(file) &&
        !AskQuestion(native(file) + QStringLiteral(" 已经存在,想要覆盖吗?")))
        return -1;
    Statement& st = rows.statement();
    QStringList elements = mapping.elements;
    QStringList fields = mapping.fields;
    if (mapping.isEmpty())
        for (int i = 0; i < st.columnCount(); ++i)
            elements << st.columnName(i), fields << st.columnName(i);
    QVector<int> columns;
    QVector<QByteArray> names;
    QVector<bool> yesNo; // written as the central system reads them: "True", "False"
    QVector<bool> dates; // written "yyyy-MM-dd" whatever form they arrived in
    for (int i = 0; i < elements.size(); ++i) {
        int found = -1;
        for (int c = 0; c < st.columnCount() && found < 0; ++c)
            if (st.columnName(c).compare(fields.at(i), Qt::CaseInsensitive) == 0)
                found = c;
        if (found < 0)
            throw Error(QStringLiteral("字段不存在：") + fields.at(i));
        columns << found;
        names << elements.at(i).toUtf8();
        yesNo << schema::isYesNo(st.columnName(found));
        dates << schema::isDate(st.columnName(found));
    }
    // Stays -1 without a history source or an element spelled exactly "id"; no resumes are then
    // looked up.
    const int idElement = resumesFrom ? int(elements.indexOf(QStringLiteral("id"))) : -1;
    std::unique_ptr<Statement> resumes;
    if (idElement >= 0)
        // Only applicants of this export: the rows staged in querytemp.
        resumes = std::make_unique<Statement>(resumesFrom->prepare(
            QStringLiteral("SELECT qsj, zsj, dw, zw, zmr FROM grjl WHERE bmid = ? AND bmid IN "
                           "(SELECT id FROM querytemp) ORDER BY rowid")));

    Progress& progress = ui::progress();
    // The range is a full file, not the actual row count, so a shorter file jumps to the end after
    // the loop.
    progress.setRange(0, kRowsPerExchangeFile);
    progress.setValue(0);
    Writer w(file);
    w.check(xmlTextWriterStartDocument(w.get(), "1.0", "gbk", nullptr));
    w.start("persons");
    int written = 0;
    while (!rows.atEnd() && written < kRowsPerExchangeFile) {
        progress.keepAlive();
        progress.step();
        w.start("person");
        QString id;
        for (int i = 0; i < columns.size(); ++i) {
            const int c = columns.at(i);
            w.start(names.at(i));
            // Decided by each value's stored type, not by its column: a NULL photo takes the text
            // branch and gives an empty element.
            if (st.columnType(c) == SQLITE_BLOB) {
                const QByteArrayView bytes = st.columnBytes(c);
                // What the other side loads as the photo must at least be a JPEG stream.
                if (bytes.size() < 3 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
                    throw Error(QStringLiteral("照片不是有效的JPEG图像：") +
                                (idElement >= 0 ? id : QString::number(written + 1)));
                w.raw(JpegToText(QByteArray(bytes.data(), bytes.size())));
            } else {
                const QString value = yesNo.at(i) && st.columnType(c) == SQLITE_INTEGER
                                          ? schema::yesNoText(st.columnInt64(c))
                                      : dates.at(i)
                                          ? StoredDateText(exchangeText(columnText(st, c)))
                                          : exchangeText(columnText(st, c));
                if (i == idElement)
                    id = value;
                w.text(value);
            }
            w.end();
        }
        if (resumes && !id.isEmpty()) {
            // AppendResumes: one "resumes" per person, holding all of its rows.
            resumes->reset();
            resumes->bind(1, id);
            bool opened = false;
            // "resumes" is opened at the first row found, so a person without work history gets no
            // such element.
            while (resumes->step()) {
                if (!opened)
                    w.start("resumes"), opened = true;
                w.start("resume");
                static const char* const tags[] = {"startdate", "enddate", "unit", "jobs",
                                                   "certifier"};
                // The tags follow the order of the SELECT's columns: qsj fills "startdate", zmr
                // "certifier". Unlike the person's fields, these values keep their outer blanks.
                for (int t = 0; t < 5; ++t)
                    w.element(tags[t], [&] {
                        const QString v = columnText(*resumes, t);
                        return xmlSafe(v, 0, v.size());
                    }());
                w.end();
            }
            if (opened)
                w.end();
        }
        w.end();
        ++written;
        // Advances only after the row's values and history are written, since they are read from
        // the current row. With 2001 rows, one call writes 2000 and the next writes 1.
        rows.next();
    }
    w.end();
    progress.setValue(kRowsPerExchangeFile);
    w.finish();
    return written;
}

} // namespace kel
