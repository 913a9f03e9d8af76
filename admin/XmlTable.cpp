#include "admin/XmlTable.h"

#include "common/Error.h"
#include "common/Messages.h"
#include "common/QuietXmlParser.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <memory>

namespace kel {

namespace {

struct ReaderFree {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

// The central system labels many files GB2312 while writing characters only GBK has; GBK
// reads every GB2312 file the same, so such files are read as GBK.
const char* encodingOverride(const QByteArray& head) {
    static const QRegularExpression decl(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const QRegularExpressionMatch m = decl.match(QString::fromLatin1(head.left(256)));
    if (m.hasMatch() && m.captured(1).compare(QLatin1String("gb2312"), Qt::CaseInsensitive) == 0)
        return "GBK";
    return nullptr;
}

// What the operator reads of the parser's complaint: libxml2 speaks English, so its code is
// said in Chinese; an error this table does not know still names its number.
QString parserCause(int code) {
    switch (code) {
    case XML_ERR_NO_MEMORY:
        return QStringLiteral("内存不足");
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_EMPTY:
        return QStringLiteral("文件为空或不是XML文档");
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
        // The stream reader reports a file that ends early this way too.
        return QStringLiteral("文件不完整，或根元素结束后还有内容");
    case XML_ERR_TAG_NAME_MISMATCH:
    case XML_ERR_NOT_WELL_BALANCED:
        return QStringLiteral("开始标记与结束标记不一致");
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_LTSLASH_REQUIRED:
    case XML_ERR_GT_REQUIRED:
    case XML_ERR_NAME_REQUIRED:
    case XML_ERR_LT_REQUIRED:
        return QStringLiteral("标记不完整，文件可能被截断");
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_ENCODING:
        return QStringLiteral("含有无效字符，或字符与文件声明的编码不符");
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_ERR_ENCODING_NAME:
        return QStringLiteral("不支持文件声明的字符编码");
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_ERR_ENTITYREF_NO_NAME:
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    case XML_ERR_ENTITY_LOOP:
    case XML_ERR_ENTITY_PROCESSING:
    case XML_ERR_UNPARSED_ENTITY:
    case XML_ERR_ENTITY_IS_EXTERNAL:
        return QStringLiteral("实体引用无效（以 & 开头的文字）");
    case XML_ERR_LT_IN_ATTRIBUTE:
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_ERR_EQUAL_REQUIRED:
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
        return QStringLiteral("属性的写法有误");
    case XML_ERR_COMMENT_NOT_FINISHED:
    case XML_ERR_HYPHEN_IN_COMMENT:
        return QStringLiteral("注释的写法有误");
    case XML_ERR_CDATA_NOT_FINISHED:
    case XML_ERR_MISPLACED_CDATA_END:
        return QStringLiteral("CDATA 段的写法有误");
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_XMLDECL_NOT_FINISHED:
    case XML_ERR_VERSION_MISSING:
    case XML_ERR_UNKNOWN_VERSION:
    case XML_ERR_RESERVED_XML_NAME:
    case XML_ERR_PI_NOT_STARTED:
    case XML_ERR_PI_NOT_FINISHED:
        return QStringLiteral("XML 声明的写法有误");
    case XML_ERR_NAME_TOO_LONG:
    case XML_ERR_INTERNAL_ERROR:
        // libxml2 reports its limits (nesting depth, length of one text) as internal errors.
        return QStringLiteral("超出解析器的限制（嵌套过深或内容过长）");
    default:
        return QStringLiteral("不是格式正确的XML文件（解析错误 %1）").arg(code);
    }
}

// The first error the parser reports, with its line: later ones are consequences.
void keepFirstError(void* arg, xmlError* e) {
    auto* text = static_cast<QString*>(arg);
    if (!text->isEmpty() || !e || e->level < XML_ERR_ERROR)
        return;
    const QString cause = parserCause(e->code);
    *text = e->line > 0 ? QStringLiteral("第 %1 行：%2").arg(e->line).arg(cause) : cause;
}

// Streams the records: the reader keeps only the record being read, so memory does not
// grow with the file. Field values are the text and CDATA directly inside the field
// element; an entity reference contributes nothing. A field repeated in a record counts
// once, by its first occurrence.
class RecordReader {
public:
    RecordReader(const std::vector<QByteArray>& names) : names_(names) {}

    bool read(xmlTextReader* reader, const std::function<void(const QStringList&)>& onRecord) {
        int rc;
        while ((rc = xmlTextReaderRead(reader)) == 1) {
            const int depth = xmlTextReaderDepth(reader);
            switch (xmlTextReaderNodeType(reader)) {
            case XML_READER_TYPE_ELEMENT:
                if (depth == 0)
                    sawRoot_ = true;
                else if (depth == 1)
                    startRecord(xmlTextReaderIsEmptyElement(reader) == 1, onRecord);
                else if (depth == 2 && inRecord_)
                    startField(xmlTextReaderConstLocalName(reader),
                               xmlTextReaderIsEmptyElement(reader) == 1);
                break;
            case XML_READER_TYPE_END_ELEMENT:
                if (depth == 1 && inRecord_) {
                    inRecord_ = false;
                    onRecord(values_);
                } else if (depth == 2) {
                    field_ = -1;
                }
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                if (depth == 3 && field_ >= 0) {
                    values_[field_] += QString::fromUtf8(
                        reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
                    // The parser bounds one text node; a value split into many (by comments,
                    // say) is bounded here.
                    if (values_[field_].size() > kMaxValueChars) {
                        problem_ = QStringLiteral("元素 %1 的内容超过 %2 个字符")
                                       .arg(QString::fromUtf8(names_[field_]))
                                       .arg(kMaxValueChars);
                        return false;
                    }
                }
                break;
            default:
                break;
            }
        }
        return rc == 0 && sawRoot_;
    }

private:
    void startRecord(bool empty, const std::function<void(const QStringList&)>& onRecord) {
        values_ = QStringList();
        for (size_t i = 0; i < names_.size(); ++i)
            values_ << QString();
        seen_.assign(names_.size(), false);
        field_ = -1;
        inRecord_ = !empty;
        if (empty)
            onRecord(values_);
    }

    void startField(const xmlChar* name, bool empty) {
        field_ = -1;
        for (size_t i = 0; i < names_.size(); ++i) {
            if (!seen_[i] && qstrcmp(reinterpret_cast<const char*>(name), names_[i].constData()) == 0) {
                seen_[i] = true;
                values_[i] = QLatin1String(""); // there, if empty: no longer a null text
                field_ = empty ? -1 : int(i);
                return;
            }
        }
    }

public:
    // Why reading stopped although the file parsed so far (empty when it did not).
    const QString& problem() const { return problem_; }

private:
    static constexpr qsizetype kMaxValueChars = 8 << 20;

    const std::vector<QByteArray>& names_;
    QString problem_;
    QStringList values_;
    std::vector<bool> seen_;
    int field_ = -1;
    bool inRecord_ = false;
    bool sawRoot_ = false;
};

struct TargetColumns {
    QString table;
    QStringList columns; // spelled as in the schema
};

TargetColumns targetColumns(Dataset& dataset, const QStringList& elements, QStringList fields) {
    const schema::Table* table = schema::findTable(dataset.updateTable());
    if (!table)
        throw Error(QStringLiteral("数据集没有可写入的数据表"));
    if (fields.isEmpty())
        fields = dataset.columns();
    if (elements.size() > fields.size())
        throw Error(QStringLiteral("XML元素多于数据表 %1 的字段").arg(table->name));
    TargetColumns target{table->name, {}};
    for (int i = 0; i < elements.size(); ++i) {
        const QString& f = fields.at(i);
        auto it = std::find_if(table->columns.begin(), table->columns.end(), [&](const auto& c) {
            return c.name.compare(f, Qt::CaseInsensitive) == 0;
        });
        if (it == table->columns.end())
            throw Error(QStringLiteral("数据表 %1 没有字段 %2").arg(table->name, f));
        target.columns << it->name;
    }
    return target;
}

QString insertStatement(const TargetColumns& t) {
    QStringList names, marks;
    for (const QString& c : t.columns) {
        names << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
        .arg(t.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

} // namespace

QString XmlLoadFailedText(const QString& path, const QString& parserMessage) {
    return QStringLiteral("xml载入失败\r\r") + QDir::toNativeSeparators(path) +
           QStringLiteral("\r") + parserMessage;
}

bool ReadXmlRecords(const QString& path, const QStringList& elements,
                    const std::function<void(const QStringList& values)>& onRecord,
                    QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开文件：") + file.errorString();
        return false;
    }
    const char* encoding = encodingOverride(file.read(256));
    file.close();
    // No network, no DTD loading, no entity substitution; the parser's own limits (element
    // depth, size of one text) stay in force.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // The stream reader would switch back to the declared encoding on reading the
    // declaration: an encoding we impose must stand.
    if (encoding)
        options |= XML_PARSE_IGNORE_ENC;
    QuietXmlParser quiet;
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForFile(QFile::encodeName(path).constData(), encoding, options));
    if (!reader)
        throw Error(QStringLiteral("内存不足"));
    QString parserError;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), keepFirstError, &parserError);
    std::vector<QByteArray> names;
    for (const QString& e : elements)
        names.push_back(e.toUtf8());
    RecordReader records(names);
    if (!records.read(reader.get(), onRecord)) {
        // A byte the declared encoding cannot convert is reported only on libxml2's
        // generic channel.
        error = !records.problem().isEmpty() ? records.problem()
                : !parserError.isEmpty()     ? parserError
                : quiet.complained()         ? parserCause(XML_ERR_INVALID_ENCODING)
                                             : QStringLiteral("文件不是完整的XML文档");
        return false;
    }
    return true;
}

bool LoadXmlTable(const QString& path, Database& db, Dataset& dataset, const QStringList& elements,
                  const QStringList& fields) {
    const TargetColumns target = targetColumns(dataset, elements, fields);
    QString error;
    bool parsed = false;
    {
        Transaction tx(db);
        Statement insert = db.prepare(insertStatement(target));
        parsed = ReadXmlRecords(
            path, elements,
            [&](const QStringList& values) {
                for (int i = 0; i < values.size(); ++i)
                    insert.bind(i + 1, values.at(i));
                try {
                    insert.run();
                } catch (const DbError& e) {
                    // A record the table refuses (a repeated code) is left out; anything
                    // else, a full disk for one, ends the load.
                    if (!e.isDuplicateKey() && e.kind() != DbError::Kind::Constraint)
                        throw;
                }
            },
            error);
        if (parsed)
            tx.commit();
    }
    if (!parsed) {
        ShowAttention(XmlLoadFailedText(path, error));
        return false;
    }
    dataset.refresh();
    return true;
}

} // namespace kel
