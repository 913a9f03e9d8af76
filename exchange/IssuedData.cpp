#include "exchange/IssuedData.h"

#include "admin/XmlTable.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/PackageArchive.h"
#include "common/RecordId.h"
#include "common/ScratchFolder.h"
#include "common/TextCodec.h"
#include "data/KelDataModule.h"
#include "data/Schema.h"
#include "exchange/ExchangeXml.h"
#include "exchange/PhotoText.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace kel {

namespace {

// Bounds of an issued-data package: far above what the central system sends (one XML file
// of some thousand persons with their photos), far below what would hold the import up.
constexpr qint64 kMaxIssuedEntries = 1000;
constexpr qint64 kMaxIssuedBytes = qint64(1) << 30;
// A photo is a portrait of some ten kilobytes; a few megabytes is no photo.
constexpr qsizetype kMaxPhotoBytes = 4 << 20;

const QString kName = QStringLiteral("NAME");
const QString kIdNumber = QStringLiteral("IDNO");
const QString kType = QStringLiteral("CTID");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString initinfo() {
    return AppFile(QStringLiteral("initinfo"));
}

// Extracts the central system's package into folder: every entry must open with the package
// password. Shows "解压失败！请重试！" with the file and the cause otherwise.
bool extractIssued(TkelDataModule& dm, const QString& folder, const QString& archive) {
    ExtractLimits limits;
    limits.encryptedOnly = true;
    // Only what the import reads is written: the first XML file of the package's top folder.
    limits.choose = [](const QStringList& paths) {
        QStringList xml;
        for (const QString& p : paths)
            if (!p.contains(QLatin1Char('/')) &&
                p.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                xml << p;
        std::sort(xml.begin(), xml.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return xml.mid(0, 1);
    };
    limits.maxEntries = kMaxIssuedEntries;
    limits.maxTotalBytes = kMaxIssuedBytes;
    ExtractReport report;
    QString cause;
    if (!ExtractPackage(folder, archive, true, dm.PackagePassword(), true, limits, &report))
        cause = report.failure;
    else if (report.skippedEntries > 0)
        cause = QStringLiteral("数据包密码错误或文件已损坏（%1 个文件无法解开）")
                    .arg(report.skippedEntries);
    if (cause.isEmpty())
        return true;
    ShowAttention(QStringLiteral("解压失败！请重试！\r\r") + native(archive) +
                  QStringLiteral("\r") + cause);
    return false;
}

// The first XML file of the folder, by name (case-blind), or empty text.
QString firstXmlFile(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return names.isEmpty() ? QString() : dir.filePath(names.first());
}

// The applicant a record updates: the one with exactly its name, ID number and type, or else
// the one whose values begin with the record's. Empty when there is none; throws Error when
// the record fits several, so that it updates none of them.
QString matchingApplicant(Statement& exact, Statement& prefix, const QStringList& values) {
    auto single = [&](Statement& find, const QVariantList& params) {
        find.reset();
        find.bindAll(params);
        QStringList ids;
        while (find.step())
            ids << find.column(0).toString();
        find.reset();
        if (ids.size() > 1)
            throw Error(QStringLiteral("记录（姓名 %1，证件号码 %2）与多名考生相符，没有导入")
                            .arg(values.at(0), values.at(1)));
        return ids.value(0);
    };
    const QString id = single(exact, {values.at(0), values.at(1), values.at(2)});
    if (!id.isEmpty())
        return id;
    return single(prefix, {PrefixPattern(values.at(0)), PrefixPattern(values.at(1)),
                           PrefixPattern(values.at(2))});
}

QByteArray photoOf(const QString& text) {
    // Base64 takes four characters for three bytes: a longer text is no photo of ours.
    if (text.size() / 4 * 3 > kMaxPhotoBytes * 2)
        throw Error(QStringLiteral("照片超过 %1 MB").arg(kMaxPhotoBytes >> 20));
    const QByteArray jpeg = TextToJpeg(text);
    if (jpeg.size() > kMaxPhotoBytes)
        throw Error(QStringLiteral("照片超过 %1 MB").arg(kMaxPhotoBytes >> 20));
    return jpeg;
}

QString quoted(const QString& column) {
    return QLatin1Char('"') + column + QLatin1Char('"');
}

// The records of one file into bm: the mapping's columns and the statements, prepared once.
class RecordStore {
public:
    RecordStore(Database& db, const WebMapping& mapping) : db_(db) {
        // Later lines for the same column win, as each line sets the column in turn.
        for (int i = 0; i < mapping.columns.size(); ++i) {
            const QString& c = mapping.columns.at(i);
            if (c.isEmpty() || c == QLatin1String("flag"))
                continue;
            const qsizetype at = columns_.indexOf(c);
            if (at >= 0) {
                source_[at] = i;
            } else {
                columns_ << c;
                source_ << i;
            }
        }
        // Each element read once; the mapping's positions point into this list.
        for (const QString& e : mapping.elements) {
            qsizetype i = elements_.indexOf(e);
            if (i < 0) {
                i = elements_.size();
                elements_ << e;
            }
            elementAt_ << int(i);
        }
        if (mapping.problem.isEmpty())
            prepare();
    }

    // The elements to read: NAME, IDNO and CTID first, then the mapping's.
    const QStringList& elements() const { return elements_; }

    // Stores one record in a savepoint of its own, marked ready for printing (flag "4"): true
    // when it updated an applicant, false when it added one. Throws Error for a record that
    // cannot be stored.
    bool store(const QStringList& values) {
        const QString& name = values.at(0);
        const QString& idNumber = values.at(1);
        // Without a name and an ID number a prefix match would take anybody.
        if (name.isEmpty() || idNumber.isEmpty())
            throw Error(QStringLiteral("记录缺少姓名(NAME)或证件号码(IDNO)"));
        const QVariantList row = rowOf(values);
        Transaction record(db_);
        const QString id = matchingApplicant(*exact_, *prefix_, values);
        if (!id.isEmpty()) {
            update_->reset();
            update_->bind(bindRow(*update_, 1, row, false), id);
            update_->run();
        } else {
            insert_->reset();
            int first = 1;
            if (!columns_.contains(QStringLiteral("id")))
                insert_->bind(first++, NewRecordId());
            bindRow(*insert_, first, row, true);
            insert_->run();
        }
        record.commit();
        return !id.isEmpty();
    }

private:
    void prepare() {
        QStringList sets, inserts, marks;
        for (const QString& c : columns_) {
            // NULL for an element the record does not have (or an empty photo): the column
            // keeps what it holds.
            sets << quoted(c) + QStringLiteral(" = coalesce(?, ") + quoted(c) + QLatin1Char(')');
            inserts << quoted(c);
            marks << QStringLiteral("?");
        }
        if (!columns_.contains(QStringLiteral("id")))
            inserts.prepend(QStringLiteral("id")), marks.prepend(QStringLiteral("?"));
        // Two rows are enough to tell one applicant from several.
        exact_.emplace(db_.prepare(QStringLiteral(
            "SELECT id FROM bm WHERE xm = ? AND sfzh = ? AND zgzl = ? ORDER BY rowid LIMIT 2")));
        prefix_.emplace(db_.prepare(QStringLiteral(
            "SELECT id FROM bm WHERE xm LIKE ? ESCAPE '\\' AND sfzh LIKE ? ESCAPE '\\' AND "
            "zgzl LIKE ? ESCAPE '\\' ORDER BY rowid LIMIT 2")));
        update_.emplace(db_.prepare(QStringLiteral("UPDATE bm SET ") +
                                    (sets + QStringList{QStringLiteral("flag = '4'")}).join(", ") +
                                    QStringLiteral(" WHERE id = ?")));
        insert_.emplace(db_.prepare(QStringLiteral("INSERT INTO bm (") + inserts.join(", ") +
                                    QStringLiteral(", flag) VALUES (") + marks.join(", ") +
                                    QStringLiteral(", '4')")));
    }

    // The record's value per column; null where the record lacks the element.
    QVariantList rowOf(const QStringList& values) const {
        QVariantList row;
        for (int k = 0; k < columns_.size(); ++k) {
            const QString& c = columns_.at(k);
            const QString& text = values.at(elementAt_.at(source_.at(k)));
            if (c == schema::kPhotoColumn)
                row << (text.trimmed().isEmpty() ? QVariant() : QVariant(photoOf(text)));
            else if (text.isNull())
                row << QVariant();
            else if (schema::isYesNo(c))
                row << schema::yesNoValue(c, text);
            else
                row << text;
        }
        return row;
    }

    // Binds the row from position first on; returns the next position. A new applicant gets
    // empty text for an element its record lacks (a photo stays NULL).
    int bindRow(Statement& st, int first, const QVariantList& row, bool forInsert) const {
        int at = first;
        for (int k = 0; k < columns_.size(); ++k) {
            const QVariant& v = row.at(k);
            const bool empty = forInsert && !v.isValid() && columns_.at(k) != schema::kPhotoColumn;
            st.bind(at++, empty ? QVariant(QStringLiteral("")) : v);
        }
        return at;
    }

    Database& db_;
    QStringList columns_;                              // bm columns, without flag
    QVector<int> source_;                              // mapping line per column
    QStringList elements_ = {kName, kIdNumber, kType}; // read from each record
    QVector<int> elementAt_;                           // element position per mapping line
    std::optional<Statement> exact_, prefix_, update_, insert_;
};

// The engine gave up the whole transaction (a full disk, an I/O error): what came before is
// gone with it, so nothing after may be stored either.
bool endsTheImport(const std::exception& e, Database& db) {
    if (!db.inTransaction())
        return true;
    const auto* engine = dynamic_cast<const DbError*>(&e);
    return engine && engine->isEngineFailure();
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
    return extractIssued(dm, work.path(), archive);
}

ReceiveOutcome ReceiveIssuedData(TkelDataModule& dm, const QString& archive,
                                 IssuedDataCounts& counts, const IssuedDataView& view) {
    counts = {};
    const WebMapping mapping = ReadWebMapping(AppFile(QStringLiteral("conf/webtodata")));
    Database& db = dm.db();
    const WriterLock lock = db.lockForWriting();
    // Fresh for this import and removed afterwards: every XML file goes with it.
    const ScratchFolder work(initinfo());
    if (!extractIssued(dm, work.path(), archive))
        return ReceiveOutcome::Failed;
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
    RecordStore store(db, mapping);
    int position = 0;
    bool read = false;
    try {
        read = ReadXmlRecords(
            xmlFile, store.elements(),
            [&](const QStringList& values) {
                try {
                    if (!mapping.problem.isEmpty())
                        throw Error(mapping.problem);
                    ++(store.store(values) ? counts.updated : counts.added);
                } catch (const std::exception& e) {
                    if (endsTheImport(e, db))
                        throw;
                    ++counts.refused;
                    if (mapping.problem.isEmpty())
                        ShowAttention(errorText(e));
                    if (view.log)
                        view.log(values.at(0) + values.at(1));
                }
                ++position;
                if (view.advanced)
                    view.advanced(position);
            },
            error);
    } catch (const std::exception& e) {
        counts = {};
        ShowError(QStringLiteral("数据导入失败，数据库没有改变：\r") + errorText(e));
        return false;
    }
    if (!read) {
        ShowAttention(QStringLiteral("xml载入失败\r\r") + error);
        return false;
    }
    return true;
}

} // namespace kel
