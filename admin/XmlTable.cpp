#include "admin/XmlTable.h"

#include "common/Error.h"
#include "common/Messages.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Schema.h"

#include <QFile>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace kel {

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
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

QString parserMessage(xmlParserCtxt* ctxt) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    if (!e || !e->message)
        return QStringLiteral("无法解析文件");
    return QString::fromUtf8(e->message).trimmed();
}

// Only the element's own text and CDATA: an entity reference contributes nothing.
QString ownText(xmlNode* element) {
    QString text;
    for (xmlNode* c = element->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += QString::fromUtf8(reinterpret_cast<const char*>(c->content));
    return text;
}

QStringList recordValues(xmlNode* record, const std::vector<QByteArray>& names) {
    QStringList values;
    values.reserve(int(names.size()));
    for (const QByteArray& name : names) {
        QString value;
        for (xmlNode* c = record->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE &&
                qstrcmp(reinterpret_cast<const char*>(c->name), name.constData()) == 0) {
                value = ownText(c);
                break;
            }
        }
        values << value;
    }
    return values;
}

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

QString XmlLoadFailedText(const QString& parserMessage) {
    return QStringLiteral("xml载入失败\r\r") + parserMessage;
}

bool ReadXmlRecords(const QString& path, const QStringList& elements,
                    const std::function<void(const QStringList& values)>& onRecord,
                    QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开文件 ") + file.fileName();
        return false;
    }
    const QByteArray bytes = file.readAll();
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw Error(QStringLiteral("内存不足"));
    // No network, no DTD loading, no entity substitution.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(ctxt.get(), bytes.constData(),
                                                           int(bytes.size()), nullptr,
                                                           encodingOverride(bytes), options));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        error = parserMessage(ctxt.get());
        return false;
    }
    std::vector<QByteArray> names;
    for (const QString& e : elements)
        names.push_back(e.toUtf8());
    for (xmlNode* record = root->children; record; record = record->next)
        if (record->type == XML_ELEMENT_NODE)
            onRecord(recordValues(record, names));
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
        ShowAttention(XmlLoadFailedText(error));
        return false;
    }
    dataset.refresh();
    return true;
}

} // namespace kel
