#pragma once
// The applicant queries of the query window ("证书打印" / "数据导出") and of kelctl query: the
// statement of "全部数据" and of the nine criteria, the text of a list entry, and the staging
// of the chosen applicants into querytemp. Typed values are always bound, never part of the
// statement's text.

#include "query/QueryWindowLinks.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <optional>

namespace kel {
class Database;
class Progress;

// The window's caption is its mode: "数据导出" lists every applicant, anything else prints
// certificates and lists only issued ones (state 4 with a certificate number).
enum class QueryMode { Export, Certificate };
QueryMode queryModeOfCaption(const QString& caption);
QString captionOfQueryMode(QueryMode mode);

struct BoundStatement {
    QString sql;
    QVariantList values;
};

// The checked criteria with the text of their input (unset: the box is not checked). The
// list inputs hold the list's text ("3-高级中学教师资格", "4-已发证", "0101-哲学").
struct QueryCriteria {
    std::optional<QString> name;  // 姓名: part of the name
    std::optional<QString> sfzh;  // 证件号码: the whole number
    std::optional<QString> zgzl;  // 资格种类: the code before the first "-"
    std::optional<QString> zsbh;  // 证书编号: the whole number
    std::optional<QString> gzdw;  // 工作单位: part of the work unit
    std::optional<QString> byxx;  // 毕业院校: part of the school
    std::optional<QString> sxzy;  // 所学专业: part of the major's name (after the first "-")
    std::optional<QString> state; // 数据状态: the code before the first "-"
    std::optional<QString> unit; // 采集单位: part of the unit; empty finds applicants without one

    bool any() const;
};

// The criteria query, or the message that stops it (an empty input, or no criterion).
struct CriteriaQuery {
    BoundStatement statement;
    QString refusal;
};

// "全部数据" of the mode: rows as the table holds them.
BoundStatement allApplicantsStatement(QueryMode mode);
// "查询": the checked criteria in their fixed order, ordered by entry time.
CriteriaQuery buildCriteriaQuery(QueryMode mode, const QueryCriteria& criteria);

// The code lists an entry borrows its texts from, each code with its "code-name" text.
struct EntryLookups {
    QHash<QString, QString> types;  // zgzl
    QHash<QString, QString> states; // state
    QHash<QString, QString> majors; // sxzy
    static EntryLookups load(Database& db);
};

// Entries of the query window's own queries have all nine parts, the major by its name;
// those of the advanced query leave out the collection unit and give the major as its tree
// node text ("code-name").
enum class EntryShape { Query, Advanced };

// One entry per row of the statement, in the order the rows come. A statement of the shape
// EntryShape::Advanced may select any columns of bm (photos are not read).
QVector<ApplicantEntry> readEntries(Database& db, const BoundStatement& statement,
                                    const EntryLookups& lookups, EntryShape shape);

// "全部数据" read as two halves of the table at once: the rows up to the middle one on db, the
// others on second (another connection to the same file) on another thread. The entries come
// in the order one reading gives.
QVector<ApplicantEntry> readAllEntries(Database& db, Database& second, QueryMode mode,
                                       const EntryLookups& lookups);

// StageChosenApplicants: querytemp holds exactly the given applicants afterwards, each once,
// in the order given; one transaction. Progress runs from 0 to ids.size(). Returns the
// number of rows in querytemp.
int StageApplicants(Database& db, const QStringList& ids, Progress& progress);

} // namespace kel
