#include "exchange/IssuedData.h"

#include "admin/PackageArchive.h"
#include "admin/XmlTable.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/RecordId.h"
#include "common/ScratchFolder.h"
#include "common/TextCodec.h"
#include "data/KelDataModule.h"
#include "data/Schema.h"
#include "exchange/PhotoText.h"
#include "query/ExchangeXml.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace kel {

namespace {

const QString kName = QStringLiteral("NAME");
const QString kIdNumber = QStringLiteral("IDNO");
const QString kType = QStringLiteral("CTID");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString initinfo() {
    return AppFile(QStringLiteral("initinfo"));
}

// The first XML file of the folder, by name (case-blind), or empty text.
QString firstXmlFile(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return names.isEmpty() ? QString() : dir.filePath(names.first());
}

} // namespace

WebMapping ReadWebMapping(const QString& path) {
    const schema::Table* bm = schema::findTable(QStringLiteral("bm"));
    WebMapping m;
    for (const MappingLine& l : ReadMappingLines(path)) {
        QString known;
        for (const QString& c : bm->columnNames())
            if (c.compare(l.field, Qt::CaseInsensitive) == 0)
                known = c;
        if (known.isEmpty() && m.problem.isEmpty())
            m.problem = native(path) + QStringLiteral(" 第 ") + QString::number(l.number) +
                        QStringLiteral(" 行") +
                        (l.text.isEmpty()
                             ? QStringLiteral("是空行")
                             : QStringLiteral("的字段 ") + l.field + QStringLiteral(" 不存在"));
        m.elements << l.element.toUpper();
        m.columns << known;
    }
    return m;
}

bool CheckIssuedPackage(TkelDataModule& dm, const QString& archive) {
    const WriterLock lock = dm.db().lockForWriting();
    const ScratchFolder work(initinfo());
    ExtractReport report;
    if (!ExtractPackage(work.path(), archive, true, dm.PackagePassword(), true, {}, &report)) {
        ShowAttention(QStringLiteral("解压失败！请重试！"));
        return false;
    }
    return true;
}

ReceiveOutcome ReceiveIssuedData(TkelDataModule& dm, const QString& archive,
                                 IssuedDataCounts& counts, const IssuedDataView& view) {
    counts = {};
    const WebMapping mapping = ReadWebMapping(AppFile(QStringLiteral("conf/webtodata")));
    Database& db = dm.db();
    const WriterLock lock = db.lockForWriting();
    // Fresh for this import and removed afterwards: every XML file goes with it.
    const ScratchFolder work(initinfo());
    ExtractReport report;
    if (!ExtractPackage(work.path(), archive, true, dm.PackagePassword(), true, {}, &report)) {
        ShowAttention(QStringLiteral("解压失败！请重试！"));
        return ReceiveOutcome::Failed;
    }
    const QString xml = firstXmlFile(work.path());
    if (xml.isEmpty())
        return ReceiveOutcome::NoFile;
    bool loaded = false;
    {
        Transaction tx(db);
        loaded = WebXmlToDataSet(dm, xml, mapping, counts, view);
        if (loaded)
            tx.commit();
    }
    if (!loaded) {
        counts = {};
        ShowNotice(QStringLiteral("数据导入失败！"));
        return ReceiveOutcome::Failed;
    }
    if (view.finished)
        view.finished(counts.added, counts.updated);
    ShowNotice(QStringLiteral("数据导入成功，共增加 ") + QString::number(counts.added) +
               QStringLiteral(" 条记录，更新 ") + QString::number(counts.updated) +
               QStringLiteral(" 条记录！"));
    return ReceiveOutcome::Imported;
}

bool WebXmlToDataSet(TkelDataModule& dm, const QString& xmlFile, const WebMapping& mapping,
                     IssuedDataCounts& counts, const IssuedDataView& view) {
    counts = {};
    QString error;
    int total = 0;
    if (!ReadXmlRecords(
            xmlFile, {}, [&](const QStringList&) { ++total; }, error)) {
        ShowAttention(QStringLiteral("xml载入失败\r\r") + error);
        return false;
    }
    if (view.started)
        view.started(total);
    // A bad mapping line fails every record: said once here, then each record is logged.
    if (!mapping.problem.isEmpty())
        ShowAttention(mapping.problem + QStringLiteral("，所有记录都不能导入"));

    Database& db = dm.db();
    // Later lines for the same column win, as each line sets the column in turn.
    QStringList columns;
    QVector<int> source; // element position per distinct column
    for (int i = 0; i < mapping.columns.size(); ++i) {
        const QString& c = mapping.columns.at(i);
        if (c.isEmpty())
            continue;
        const qsizetype at = columns.indexOf(c);
        if (at >= 0) {
            source[at] = i;
        } else {
            columns << c;
            source << i;
        }
    }
    const bool mapsId = columns.contains(QStringLiteral("id"));
    auto quoted = [](const QString& c) { return QLatin1Char('"') + c + QLatin1Char('"'); };
    QStringList sets, inserts, marks;
    for (const QString& c : columns)
        if (c != QLatin1String("flag")) {
            sets << quoted(c) + (c == schema::kPhotoColumn ? QStringLiteral(" = coalesce(?, ") +
                                                                 quoted(c) + QLatin1Char(')')
                                                           : QStringLiteral(" = ?"));
            inserts << quoted(c);
            marks << QStringLiteral("?");
        }
    std::optional<Statement> find, update, insert;
    if (mapping.problem.isEmpty()) {
        find.emplace(db.prepare(QStringLiteral(
            "SELECT id FROM bm WHERE xm LIKE ? ESCAPE '\\' AND sfzh LIKE ? ESCAPE '\\' AND "
            "zgzl LIKE ? ESCAPE '\\' ORDER BY rowid LIMIT 1")));
        update.emplace(db.prepare(QStringLiteral("UPDATE bm SET ") +
                                  (sets + QStringList{QStringLiteral("flag = '4'")}).join(", ") +
                                  QStringLiteral(" WHERE id = ?")));
        QStringList insertColumns = inserts, insertMarks = marks;
        if (!mapsId)
            insertColumns.prepend(QStringLiteral("id")), insertMarks.prepend(QStringLiteral("?"));
        insert.emplace(db.prepare(QStringLiteral("INSERT INTO bm (") + insertColumns.join(", ") +
                                  QStringLiteral(", flag) VALUES (") + insertMarks.join(", ") +
                                  QStringLiteral(", '4')")));
    }

    // Each element read once; the mapping's positions point into this list.
    QStringList elements = {kName, kIdNumber, kType};
    QVector<int> elementAt;
    for (const QString& e : mapping.elements) {
        qsizetype i = elements.indexOf(e);
        if (i < 0) {
            i = elements.size();
            elements << e;
        }
        elementAt << int(i);
    }
    int position = 0;
    const bool read = ReadXmlRecords(
        xmlFile, elements,
        [&](const QStringList& values) {
            const QString& name = values.at(0);
            const QString& idNumber = values.at(1);
            try {
                if (!mapping.problem.isEmpty())
                    throw Error(mapping.problem);
                // Without a name and an ID number a prefix match would take anybody.
                if (name.isEmpty() || idNumber.isEmpty())
                    throw Error(QStringLiteral("记录缺少姓名(NAME)或证件号码(IDNO)"));
                QVariantList row;
                for (int k = 0; k < columns.size(); ++k) {
                    if (columns.at(k) == QLatin1String("flag"))
                        continue;
                    const QString& text = values.at(elementAt.at(source.at(k)));
                    if (columns.at(k) == schema::kPhotoColumn)
                        // No photo in the record leaves the column as it is.
                        row << (text.trimmed().isEmpty() ? QVariant() : QVariant(TextToJpeg(text)));
                    else
                        row << text;
                }
                Transaction record(db);
                find->reset();
                find->bindAll(
                    {PrefixPattern(name), PrefixPattern(idNumber), PrefixPattern(values.at(2))});
                const bool found = find->step();
                const QString id = found ? find->column(0).toString() : QString();
                find->reset();
                auto bindRow = [&](Statement& st, int first) {
                    int at = first;
                    int k = 0;
                    for (const QString& c : columns) {
                        if (c == QLatin1String("flag"))
                            continue;
                        const QVariant& v = row.at(k++);
                        st.bind(at++, v);
                    }
                    return at;
                };
                if (found) {
                    update->reset();
                    const int next = bindRow(*update, 1);
                    update->bind(next, id);
                    update->run();
                } else {
                    insert->reset();
                    int first = 1;
                    if (!mapsId)
                        insert->bind(first++, NewRecordId());
                    bindRow(*insert, first);
                    insert->run();
                }
                record.commit();
                ++(found ? counts.updated : counts.added);
            } catch (const std::exception& e) {
                if (mapping.problem.isEmpty())
                    ShowAttention(errorText(e));
                if (view.log)
                    view.log(name + idNumber);
            }
            ++position;
            if (view.advanced)
                view.advanced(position);
        },
        error);
    if (!read) {
        ShowAttention(QStringLiteral("xml载入失败\r\r") + error);
        return false;
    }
    return true;
}

} // namespace kel
