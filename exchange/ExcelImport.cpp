/*
 * Checks the applicant rows of an Excel sheet against the code tables and the person rules,
 * imports them into bm and grjl, and writes the problem list and the blank template as workbooks.
 * Rows arrive one at a time: a sink receives the headings, builds its checker or importer from
 * them, and then handles the rows as they come. Checker and importer both find cells by heading
 * text and turn names into codes through maps loaded when they are built. An import limited to
 * passing rows reads the sheet twice, first for the verdicts and then for the writing, and pairs
 * the two by row index.
 */
#include "exchange/ExcelImport.h"

#include "common/Error.h"
#include "common/Messages.h"
#include "common/PendingFile.h"
#include "common/RecordId.h"
#include "data/Database.h"
#include "query/ExcelTools.h"
#include "registration/KelRcd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <array>
#include <unordered_map>
#include <utility>

namespace kel {

namespace {

QString headingText(const char* text) {
    return QString::fromUtf8(text);
}

// The tables compare names with NOCASE: ASCII letters fold, every other character stays.
QString fold(const QString& text) {
    // Works on a copy and adds 32 to ASCII capitals, so "Ab" becomes "ab". toLower() would also
    // fold letters outside ASCII and so match names the tables keep apart. Keys are folded when
    // the maps are filled and again when they are searched; both sides must use this function.
    QString folded = text;
    for (QChar& c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return folded;
}

// letters must be given in capitals, because just the code's first character is raised: "b12"
// matches "ABC". An empty code matches nothing, which also keeps at(0) within range.
bool startsWithAny(const QString& code, const QString& letters) {
    if (code.isEmpty())
        return false;
    const QChar first = code.at(0).toUpper();
    return letters.contains(first);
}

// The code tables a column's name is looked up in.
const char* const kLookupTables[] = {"zjlx", "zgzl", "xb",   "zylb",  "mz",      "zzmm",
                                     "sxpd", "stzk", "xxkc", "pth",   "zgxl",    "zgxw",
                                     "sxzy", "cszy", "jszw", "state", "graduate"};

} // namespace

// The 24 headings without which a sheet can't be checked. Columns are found by text, so their
// order in the sheet is free; the order here decides the template's columns and the order in which
// missing headings are named. The list is built on first use and lives as long as the program, so
// the returned reference stays valid.
const QStringList& checkedHeadings() {
    static const QStringList list = {headingText("证件类型"),
                                     headingText("证件号码"),
                                     headingText("姓名"),
                                     headingText("资格种类"),
                                     headingText("出生日期"),
                                     headingText("性别"),
                                     headingText("任教学科"),
                                     headingText("专业类别"),
                                     headingText("工作单位"),
                                     headingText("户籍"),
                                     headingText("民族"),
                                     headingText("政治面貌"),
                                     headingText("毕业学校"),
                                     headingText("是否应届毕业生"),
                                     headingText("所学专业"),
                                     headingText("最高学历"),
                                     headingText("最高学位"),
                                     headingText("从事职业"),
                                     headingText("技术职务"),
                                     headingText("教师资格认定机构意见"),
                                     headingText("思想品德鉴定意见"),
                                     headingText("身体健康状况"),
                                     headingText("两学修学情况"),
                                     headingText("普通话水平")};
    return list;
}

// The 21 further headings that the import needs and the check does not look at. A sheet can
// therefore pass the check and still be refused by the import for a missing column named here.
const QStringList& importOnlyHeadings() {
    static const QStringList list = {headingText("出生地"),
                                     headingText("通讯地址"),
                                     headingText("邮编"),
                                     headingText("联系电话"),
                                     headingText("手机号码"),
                                     headingText("档案号"),
                                     headingText("电子邮箱"),
                                     headingText("填表时间"),
                                     headingText("鉴定单位全称"),
                                     headingText("鉴定单位地址"),
                                     headingText("鉴定单位电话"),
                                     headingText("鉴定单位邮编"),
                                     headingText("教育教学能力面试情况"),
                                     headingText("教育教学能力面试组长"),
                                     headingText("教育教学能力试讲情况"),
                                     headingText("教育教学能力试讲组长"),
                                     headingText("教师资格专家审查委员会意见"),
                                     headingText("教师资格专家审查委员会主任"),
                                     headingText("教师资格专家审查委员会意见日期"),
                                     headingText("受委托高校意见"),
                                     headingText("备注")};
    return list;
}

// Built in groups of five per entry, with the entry's number appended: 起时间1, 终时间1, 单位1, 职务1, 证明人1,
// then 起时间2 and so on. RowImporter depends on this layout twice: it takes the first heading as the
// sign that the sheet has a history block, and it finds a cell's heading by position within the
// group.
const QStringList& workHistoryHeadings() {
    static const QStringList list = [] {
        QStringList l;
        for (int i = 1; i <= kWorkHistoryEntries; ++i)
            for (const char* h : {"起时间", "终时间", "单位", "职务", "证明人"})
                l << headingText(h) + QString::number(i);
        return l;
    }();
    return list;
}

// Loads the sheet into memory, in the form the ...Sheet functions below take, which lets one read
// serve a check and a later import. The ...Workbook functions pass rows on from the file instead.
WorkbookSheet ReadApplicantWorkbook(const QString& path) {
    return readWorkbookSheet(path, kApplicantSheetName);
}

// ---- code maps ---------------------------------------------------------------------------

CodeMaps::CodeMaps(Database& db) {
    // One read per table fills the maps, so checking a row costs hash look-ups rather than a
    // statement per name. The maps are a snapshot: a code added to a table later is not seen by an
    // existing CodeMaps.
    for (const char* table : kLookupTables) {
        const QString name = QLatin1String(table);
        QHash<QString, QString>& map = codes_[name];
        // zgzl has one more column to read, rjxk, which holds the class of subjects that go with
        // the type. It is stored in classes_ under the same folded name as the code.
        const bool types = name == QLatin1String("zgzl");
        // Table order (rowid) is the order a look-up statement met the rows in.
        Statement s = db.prepare(
            QStringLiteral("select id, name") + (types ? QStringLiteral(", rjxk") : QString()) +
            QStringLiteral(" from ") + name + QStringLiteral(" order by rowid"));
        while (s.step()) {
            if (s.columnIsNull(1))
                continue; // a NULL name equals nothing
            const QString key = fold(s.column(1).toString());
            // The first row of a name wins, as it would for a statement that takes the first
            // match. Skipping the later ones also keeps classes_ in step with codes_: both values
            // come from the same row.
            if (map.contains(key))
                continue;
            map.insert(key, s.column(0).toString());
            if (types)
                classes_.insert(key, s.column(2).toString());
        }
    }
    Statement s = db.prepare(QStringLiteral("select id, name, parentid from rjxk order by rowid"));
    // rjxk is kept in two forms. codes_ holds the first id of a name, enough to answer whether the
    // name exists; subjects_ holds the rows of that name in table order, because one subject name
    // may stand under several parents and the right row depends on the qualification type.
    QHash<QString, QString>& subjectCodes = codes_[QStringLiteral("rjxk")];
    while (s.step()) {
        if (s.columnIsNull(1))
            continue;
        const QString key = fold(s.column(1).toString());
        // toString() turns a NULL into an empty string, so the two flags keep the difference: a
        // row without an id can't supply a code, and one without a parent can't satisfy a class.
        Subject subject{s.column(0).toString(), s.column(2).toString(), !s.columnIsNull(0),
                        !s.columnIsNull(2)};
        if (!subjectCodes.contains(key))
            subjectCodes.insert(key, subject.id);
        subjects_[key].append(std::move(subject));
    }
}

// An unknown table, an unknown name and a name whose id is NULL all give an empty string here. Use
// has() to learn whether the name exists.
QString CodeMaps::code(const QString& table, const QString& name) const {
    const auto map = codes_.constFind(table);
    return map == codes_.cend() ? QString() : map->value(fold(name));
}

// Looks for the key and ignores the value, so a name with an empty code still counts as known.
bool CodeMaps::has(const QString& table, const QString& name) const {
    const auto map = codes_.constFind(table);
    return map != codes_.cend() && map->contains(fold(name));
}

// Empty for an unknown type; subjectFitsClass() puts no restriction on an empty class.
QString CodeMaps::subjectClass(const QString& typeName) const {
    return classes_.value(fold(typeName));
}

// One row of the subject's name with a suitable parent is enough. Class "ABC" accepts a parent id
// beginning with A, B or C, while class "E" needs one beginning with E. So a name listed under
// parents B1 and E2 fits both classes, and one listed under B1 alone is refused for "E".
bool CodeMaps::subjectFitsClass(const QString& subjectName, const QString& subjectClass) const {
    QString parents;
    if (subjectClass == QLatin1String("ABC"))
        parents = QStringLiteral("ABC");
    else if (subjectClass.size() == 1 && QStringLiteral("DEFG").contains(subjectClass.at(0)))
        parents = subjectClass;
    else
        return true; // "H" takes any subject of the name (found before), other classes no rule
    for (const Subject& s : subjects_.value(fold(subjectName)))
        if (s.hasParent && startsWithAny(s.parentId, parents))
            return true;
    return false;
}

// Picks the id among the rows sharing the subject's name, by the id's own first letter and not by
// its parent. With ids B03 and E07 under one name, type code "7" gets B03, and a type of class "E"
// gets E07. The first suitable row in table order is taken. When none suits, the result is empty
// and no error is raised.
QString CodeMaps::importSubjectCode(const QString& subjectName, const QString& typeCode,
                                    const QString& subjectClass) const {
    for (const Subject& s : subjects_.value(fold(subjectName))) {
        if (!s.hasId)
            continue;
        if (typeCode == QLatin1String("7")) {
            if (startsWithAny(s.id, QStringLiteral("ABC")))
                return s.id;
        } else if (s.id.left(1).compare(subjectClass, Qt::CaseInsensitive) == 0) {
            return s.id;
        }
    }
    return {};
}

// ---- the check ---------------------------------------------------------------------------

namespace {

// Column indexes of the headings a run needs; a missing one is named before any row runs.
class Columns {
public:
    // Collects the missing headings before throwing, so the user sees them in one message instead
    // of meeting them one by one. what ends that message with the consequence for the run. The
    // four texts go into a single arg() call, so a "%2" inside the file's path is not taken for a
    // placeholder.
    Columns(const QStringList& headings, const QString& path, const QStringList& required,
            const QString& what) {
        QStringList missing;
        for (const QString& h : required) {
            const int c = headingColumn(headings, h);
            if (c < 0)
                missing << h;
            index_.insert(h, c);
        }
        if (!missing.isEmpty())
            throw Error(
                QStringLiteral("Excel文件 %1 的工作表 %2 中没有列“%3”，%4")
                    .arg(path, kApplicantSheetName, missing.join(QStringLiteral("”、“")), what));
    }
    // Gives -1 for a heading that was not among the required ones, even if the sheet has such a
    // column.
    int operator[](const QString& heading) const { return index_.value(heading, -1); }
    // The same for a heading written in the code: its text is looked up once, later calls
    // find it by address (tens of cells a row, ten thousands of rows).
    int operator[](const char* heading) const {
        // The address stands for the text, so pass string literals here: they stay in place for
        // the whole run. A pointer to a temporary buffer could later hold another heading at the
        // same address and get the earlier one's column. Two copies of one literal merely make two
        // entries.
        const auto known = byAddress_.find(heading);
        if (known != byAddress_.end())
            return known->second;
        const int column = (*this)[QString::fromUtf8(heading)];
        byAddress_.emplace(heading, column);
        return column;
    }

private:
    QHash<QString, int> index_;
    // Mutable because the look-up is const for callers and the cache doesn't change its answers.
    mutable std::unordered_map<const char*, int> byAddress_;
};

// A qualification type with the education levels it refuses. refused has room for four; a shorter
// list leaves null pointers at the end, which the loop in educationProblem() has to skip before
// converting them to text.
struct EducationRule {
    const char* type;
    std::array<const char*, 4> refused;
    const char* suffix;
};

// Keep one entry per type: the search stops at the first entry whose type matches, so a second one
// would have no effect. Types and levels are compared as exact text, not as codes, and must be
// spelled as the sheet spells them.
const EducationRule kEducationRules[] = {
    {"幼儿园教师资格", {"中师", "其他中专"}, " 最高学历应为幼师及大学专科以上,请核对"},
    {"小学教师资格", {"幼师", "其他中专"}, " 最高学历应为中师及中师以上,请核对"},
    {"初级中学教师资格", {"中师", "幼师", "其他中专"}, " 最高学历应为大专及大专以上,请核对"},
    {"高级中学教师资格",
     {"大学专科", "中师", "幼师", "其他中专"},
     " 最高学历应为本科及本科以上,请核对"},
    {"中等职业学校教师资格",
     {"大学专科", "中师", "幼师", "其他中专"},
     " 最高学历应为本科及本科以上,请核对"},
    {"中等职业学校实习指导教师资格",
     {"大学专科", "中师", "幼师", "其他中专"},
     " 最高学历应为本科及本科以上,请核对"},
    {"高等学校教师资格",
     {"大学专科", "中师", "幼师", "其他中专"},
     " 最高学历应为本科及本科以上,请核对"},
};

// The education line for a qualification type and level, empty when the level is accepted.
QString educationProblem(const QString& typeName, const QString& level) {
    // For 小学教师资格, the level 幼师 returns the rule's suffix and 中师 returns an empty string. A type
    // without an entry accepts any level.
    for (const EducationRule& rule : kEducationRules) {
        if (typeName != QString::fromUtf8(rule.type))
            continue;
        for (const char* refused : rule.refused)
            if (refused && level == QString::fromUtf8(refused))
                return QString::fromUtf8(rule.suffix);
        return {};
    }
    return {};
}

// Parity of a digit character or a numeric code; nullopt when it is no number.
std::optional<int> parityOf(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Testing for non-zero gives 1 for negative odd values too, where % yields -1.
    return int(value % 2 != 0);
}

// Check 8: the date of birth (hyphens removed) and the sex code against the identity number.
bool birthAndSexMatch(const QString& birthCell, const QString& idNumber, const QString& sexCode) {
    // A birth cell "1980-05-17" becomes "19800517". The 15-character number has a two-digit year,
    // so "800517" is compared with its characters 7 to 12, and the sex digit is the last one. The
    // longer form holds the full "19800517" in characters 7 to 14 and the sex digit in the 17th.
    const QString date = QString(birthCell).remove(QLatin1Char('-')).trimmed();
    const QString id = idNumber.toUpper();
    QString datePart, idPart, sexDigit;
    if (id.size() == 15) {
        datePart = date.mid(2, 6);
        idPart = id.mid(6, 6);
        sexDigit = id.mid(14, 1);
    } else {
        datePart = date.left(8);
        idPart = id.mid(6, 8);
        sexDigit = id.mid(16, 1);
    }
    if (datePart != idPart)
        return false;
    // A sex digit or sex code that is no number cannot match: the row is reported, the
    // rest of the sheet is still checked.
    const std::optional<int> digit = parityOf(sexDigit);
    // Sex is compared by parity, not by value: sex code 1 agrees with the digits 1, 3, 5, 7 and 9,
    // and sex code 2 with the even ones.
    const std::optional<int> code = parityOf(sexCode);
    return digit && code && *digit == *code;
}

// Judges one row at a time against data loaded at construction. Members are initialised in the
// order they are declared, so columns_ comes before the code maps and the statements, and a
// missing heading throws before a table is read. The checks in check() run in a fixed order and
// the first failure supplies the row's line; later checks rely on earlier ones, such as the type
// being known before its code is used.
class SheetChecker {
public:
    SheetChecker(Database& db, const QStringList& headings, const QString& path,
                 const CheckOptions& options)
        : options_(options),
          columns_(headings, path, checkedHeadings(), QStringLiteral("无法检测")), codes_(db),
          existing_(db.prepare(
              QStringLiteral("select 1 from bm where sfzh = ? and xm = ? and zgzl = ? limit 1"))),
          registered_(
              db.prepare(QStringLiteral("select count(*) from bm where sfzh = ? and xm = ?"))) {
        // The restriction list is held as a set of person keys, so the test costs no statement per
        // row. Entries with a NULL name or number are left out, since they could equal nobody.
        Statement s = db.prepare(QStringLiteral("select xm, sfzh from xzk"));
        while (s.step())
            if (!s.columnIsNull(0) && !s.columnIsNull(1))
                restricted_.insert(personKey(s.column(0).toString(), s.column(1).toString()));
    }

    // problem and passed are separate because a row can have both: one whose sole fault is the
    // education level carries a line and still counts as passed.
    struct Verdict {
        std::optional<SheetProblem> problem; // the row's line
        bool passed = false;                 // passed every check but the education line
    };

    // row: the row's index among the rows below the headings.
    Verdict check(const WorkbookRow& cells, int row) {
        cells_ = &cells;
        row_ = row;
        Verdict verdict;
        std::optional<SheetProblem> education;
        // Ends the check with a failure. If an education line was already found, it stays the
        // row's line and the later failure shows only in passed, which turns false. ids chooses
        // the cells that identify the row; without it the number, name and type are used, so
        // checks that fail on an empty one of these name other cells.
        auto fail = [&](const char* suffix,
                        std::initializer_list<const char*> ids = {}) -> Verdict& {
            SheetProblem p = problem(suffix, ids);
            verdict.problem = education ? *education : p;
            verdict.passed = false;
            return verdict;
        };
        const QString zjlx = value("证件类型");
        if (zjlx.isEmpty())
            return fail(" 证件类型为空");
        if (!codes_.has(QStringLiteral("zjlx"), zjlx))
            return fail(" 证件类型有错误");
        const QString sfzh = value("证件号码");
        if (sfzh.isEmpty())
            return fail(" 证件号码为空", {"姓名", "证件类型", "资格种类"});
        // This tests just the length, ten characters as in "1980-05-17". The content is compared
        // with the identity number further down, and that happens for 身份证 alone; other document
        // types have no further test of the date.
        const QString csrq = value("出生日期");
        if (csrq.size() != 10)
            return fail(" 出生日期有错误");
        const QString xb = value("性别");
        if (xb.isEmpty())
            return fail(" 性别为空");
        if (!codes_.has(QStringLiteral("xb"), xb))
            return fail(" 性别有错误");
        const QString sexCode = codes_.code(QStringLiteral("xb"), xb);
        // The number's form is tested first, because birthAndSexMatch() takes its parts from fixed
        // positions.
        if (zjlx == QStringLiteral("身份证")) {
            if (!IsIdNumber(sfzh))
                return fail(" 身份证号错误");
            if (!birthAndSexMatch(value("出生日期"), sfzh, sexCode))
                return fail(" 身份证号出生年月性别不匹配");
        }
        if (value("姓名").isEmpty())
            return fail(" 姓名为空", {"证件号码", "资格种类"});
        const QString zgzl = value("资格种类");
        if (zgzl.isEmpty())
            return fail(" 资格种类为空", {"证件号码", "姓名"});
        if (!codes_.has(QStringLiteral("zgzl"), zgzl))
            return fail(" 资格种类有错误", {"证件号码", "姓名"});
        // Both come from the zgzl row of this name, which the test above has shown to exist.
        // typeCode is used again below to look for an existing application.
        const QString typeCode = codes_.code(QStringLiteral("zgzl"), zgzl);
        const QString subjectClass = codes_.subjectClass(zgzl);
        const QString rjxk = value("任教学科");
        if (rjxk.isEmpty())
            return fail(" 任教学科为空");
        if (!codes_.has(QStringLiteral("rjxk"), rjxk))
            return fail(" 任教学科有错误");
        if (!codes_.subjectFitsClass(rjxk, subjectClass))
            return fail(" 任教学科和资格种类关联有错误，请仔细检查");
        if (const char* s = requiredCode("专业类别", "zylb", " 专业类别为空", " 专业类别有错误"))
            return fail(s);
        if (value("工作单位").isEmpty())
            return fail(" 工作单位为空");
        if (value("户籍").isEmpty())
            return fail(" 户籍为空");
        if (const char* s = requiredCode("民族", "mz", " 民族为空", " 民族有错误"))
            return fail(s);
        if (optionalCodeWrong("政治面貌", "zzmm"))
            return fail(" 政治面貌有错误");
        if (value("毕业学校").isEmpty())
            return fail(" 毕业学校为空");
        if (value("是否应届毕业生").isEmpty())
            return fail(" 是否应届毕业生为空");
        if (const char* s = requiredCode("所学专业", "sxzy", " 所学专业为空", " 所学专业有错误"))
            return fail(s);
        if (const char* s = requiredCode("最高学历", "zgxl", " 最高学历为空", " 最高学历有错误"))
            return fail(s);
        // The education level is the one failure that leaves a row importable. A plain check stops
        // here with the line. With judgeWholeRows the remaining checks still run, since a row that
        // is to be imported must also pass those; the line is kept in education so that a later
        // failure can't replace it.
        const QString educationSuffix = educationProblem(zgzl, value("最高学历"));
        if (!educationSuffix.isEmpty()) {
            SheetProblem p = problem("", {});
            p.suffix = educationSuffix;
            p.education = true;
            verdict.problem = p;
            verdict.passed = true;
            if (!options_.judgeWholeRows)
                return verdict;
            education = p;
        }
        if (const char* s = requiredCode("最高学位", "zgxw", " 最高学位为空", " 最高学位有错误"))
            return fail(s);
        if (const char* s = requiredCode("从事职业", "cszy", " 从事职业为空", " 从事职业有错误"))
            return fail(s);
        if (const char* s = requiredCode("技术职务", "jszw", " 技术职务为空", " 技术职务有错误"))
            return fail(s);
        if (const char* s =
                requiredCode("教师资格认定机构意见", "state", " 教师资格认定机构意见为空",
                             " 教师资格认定机构意见有错误"))
            return fail(s);
        // Four columns from here on follow one pattern: an empty cell is accepted, a name missing
        // from the code table is an error, and certain known names are refused. The table test has
        // to come first, so that a misspelt value is reported as wrong rather than let through as
        // not being one of the refused texts.
        const QString sxpd = value("思想品德鉴定意见");
        if (optionalCodeWrong("思想品德鉴定意见", "sxpd"))
            return fail(" 思想品德鉴定意见有错误");
        if (sxpd == QStringLiteral("不合格"))
            return fail(" 思想品德鉴定意见为不合格，请核对");
        const QString stzk = value("身体健康状况");
        if (optionalCodeWrong("身体健康状况", "stzk"))
            return fail(" 身体健康状况有错误");
        if (stzk == QStringLiteral("不合格"))
            return fail(" 身体健康状况为不合格，请核对");
        const QString xxkc = value("两学修学情况");
        if (optionalCodeWrong("两学修学情况", "xxkc"))
            return fail(" 两学修学情况有错误");
        if (xxkc == QStringLiteral("不合格"))
            return fail(" 两学修学情况为不合格，请核对");
        const QString pth = value("普通话水平");
        if (optionalCodeWrong("普通话水平", "pth"))
            return fail(" 普通话水平有错误");
        if (pth == QStringLiteral("三级甲等"))
            return fail(" 普通话水平为三级甲等，请核对");
        if (pth == QStringLiteral("三级乙等"))
            return fail(" 普通话水平为三级乙等，请核对");
        if (pth == QStringLiteral("不合格"))
            return fail(" 普通话水平为不合格，请核对");
        // The person checks compare the cells as they stand.
        const QString number = raw("证件号码");
        const QString name = raw("姓名");
        existing_.bindAll({number, name, typeCode});
        const bool exists = existing_.step();
        // The reset ends the read as soon as the answer is known, instead of leaving the statement
        // open on bm until the next row.
        existing_.reset();
        if (exists)
            return fail(" 已存在");
        // Counts the person's rows in bm whatever their type; the same type was already refused
        // above. With a maximum of 2, a person with one row may add another and a person with two
        // is refused.
        registered_.bindAll({number, name});
        registered_.step();
        const qint64 count = registered_.column(0).toLongLong();
        registered_.reset();
        if (count >= maxTypes())
            return fail(" 超出最大类别数");
        if (restricted_.contains(personKey(name, number)))
            return fail(" 限制人员");
        // For a row with an education line passed is already true, set where the line was made,
        // and both reach the caller together.
        if (!education)
            verdict.passed = true;
        return verdict;
    }

private:
    // The control character between the parts keeps pairs apart that would run into the same text,
    // such as "AB" + "C" and "A" + "BC". Both parts are folded, so a number ending in x matches
    // one ending in X.
    static QString personKey(const QString& name, const QString& number) {
        return fold(name) + QChar(0x1F) + fold(number);
    }

    QString raw(const char* heading) const { return cells_->cell(columns_[heading]); }
    QString value(const char* heading) const { return raw(heading).trimmed(); }

    // personCells always holds number, name and type in that order, which WriteProblemWorkbook()
    // needs for its columns. cells holds what the message line shows and varies with ids.
    SheetProblem problem(const char* suffix, std::initializer_list<const char*> ids) const {
        SheetProblem p;
        p.row = row_;
        p.sheetRow = cells_->sheetRow();
        for (const char* h : {"证件号码", "姓名", "资格种类"})
            p.personCells << raw(h);
        static const char* const kUsual[] = {"证件号码", "姓名", "资格种类"};
        if (ids.size() == 0) {
            for (const char* h : kUsual)
                p.cells << raw(h);
        } else {
            for (const char* h : ids)
                p.cells << raw(h);
        }
        p.suffix = QString::fromUtf8(suffix);
        return p;
    }

    // A column that must be given and found: the failing suffix, or nullptr.
    const char* requiredCode(const char* heading, const char* table, const char* empty,
                             const char* wrong) const {
        const QString v = value(heading);
        if (v.isEmpty())
            return empty;
        if (!codes_.has(QLatin1String(table), v))
            return wrong;
        return nullptr;
    }
    // An empty cell is not wrong here; the import then finds no code for it.
    bool optionalCodeWrong(const char* heading, const char* table) const {
        const QString v = value(heading);
        return !v.isEmpty() && !codes_.has(QLatin1String(table), v);
    }

    // Parsed at the first row that gets as far as the maximum test, then remembered. A batch value
    // that is no integer thus stops the run with an Error at that row, and a sheet whose rows all
    // fail earlier never raises it.
    qint64 maxTypes() {
        if (!maxTypes_) {
            bool ok = false;
            const qint64 value = options_.maxTypes.trimmed().toLongLong(&ok);
            if (!ok)
                throw Error(QStringLiteral("当前批次的最大报考类别数“%1”不是整数，无法检测。"
                                           "请重新导入本批次的参数包")
                                .arg(options_.maxTypes));
            maxTypes_ = value;
        }
        return *maxTypes_;
    }

    // Kept by reference, so the caller's options must outlive the checker.
    const CheckOptions& options_;
    Columns columns_;
    CodeMaps codes_;
    // Prepared once and bound anew for the rows that reach the person checks.
    Statement existing_;
    Statement registered_;
    QSet<QString> restricted_;
    std::optional<qint64> maxTypes_;
    // Points at the row passed to the current check() call; raw() and value() read through it and
    // must not be used outside such a call.
    const WorkbookRow* cells_ = nullptr;
    int row_ = 0;
};

} // namespace

namespace {

// The check as the rows come: the checker is made from the headings (a missing heading is
// named before any row is checked), then each row is judged and forgotten.
class CheckSink : public WorkbookRowSink {
public:
    CheckSink(Database& db, const QString& path, const CheckOptions& options,
              const std::function<void(const SheetProblem&)>& onProblem)
        : db_(db), path_(path), options_(options), onProblem_(onProblem),
          progress_(ui::progress()) {}

    // Replaces a checker that may exist and throws if a heading is missing, before the progress
    // range is touched. rowsHint is the sheet's own declaration, which finish() compares with the
    // rows really seen.
    void headings(const QStringList& headings, int rowsHint) override {
        checker_.emplace(db_, headings, path_, options_);
        rowsHint_ = rowsHint;
        progress_.setRange(0, rowsHint);
        progress_.setValue(0);
    }
    void row(const WorkbookRow& cells) override {
        // The number of rows seen so far serves as this row's index, so the count may be raised
        // only after the check. passed gets one entry per row in the same order, and the import
        // looks verdicts up by that index.
        const SheetChecker::Verdict verdict = checker_->check(cells, result.rows);
        if (options_.judgeWholeRows)
            result.passed.append(verdict.passed);
        ++result.rows;
        if (verdict.problem) {
            // One education line anywhere in the sheet is enough to set importAllowed, whatever
            // other problems there are.
            if (verdict.problem->education)
                result.importAllowed = true;
            if (onProblem_)
                onProblem_(*verdict.problem);
            result.problems.append(std::move(*verdict.problem));
        } else {
            progress_.step();
        }
        progress_.keepAlive();
    }
    // Call once, after the last row: the result is moved out and the sink is left without it.
    CheckResult finish() {
        if (!checker_) // a sheet without any text: every heading is missing
            headings({}, 0);
        if (result.rows != rowsHint_) // the sheet declared other than it held
            progress_.setRange(0, result.rows);
        // The second way to importAllowed: a sheet with no problem line at all, which includes one
        // that has headings and no rows.
        if (result.problems.isEmpty())
            result.importAllowed = true;
        if (!options_.silent)
            ShowCheckSummary(result);
        return std::move(result);
    }

    CheckResult result;

private:
    Database& db_;
    // References to the caller's path and options; both must live as long as the sink.
    const QString& path_;
    const CheckOptions& options_;
    // A copy, not a reference like its neighbours: importRows() passes an empty function as a
    // temporary, which is gone once the constructor returns.
    const std::function<void(const SheetProblem&)> onProblem_;
    Progress& progress_;
    // Empty until the headings arrive, because the checker can't be built without them.
    std::optional<SheetChecker> checker_;
    int rowsHint_ = 0;
};

} // namespace

// Checks rows already in memory. The sink is the same as for a file, so both ways give the same
// verdicts.
CheckResult CheckApplicantSheet(Database& db, const WorkbookSheet& sheet, const QString& path,
                                const CheckOptions& options,
                                const std::function<void(const SheetProblem&)>& onProblem) {
    CheckSink sink(db, path, options, onProblem);
    feedRows(sheet, sink);
    return sink.finish();
}

// Checks the file while it is read, without holding the sheet in memory. onProblem is called
// during the read, so lines appear before the end is known.
CheckResult CheckApplicantWorkbook(Database& db, const QString& path, const CheckOptions& options,
                                   const std::function<void(const SheetProblem&)>& onProblem) {
    CheckSink sink(db, path, options, onProblem);
    readWorkbookRows(path, kApplicantSheetName, sink);
    return sink.finish();
}

// Goes by the problem lines and not by importAllowed: a sheet with nothing but education lines is
// still announced as having problems.
void ShowCheckSummary(const CheckResult& result) {
    if (result.problems.isEmpty())
        ShowNotice(QStringLiteral("检测完毕，当前Excel文件完全正确可以导入！"));
    else
        ShowNotice(QStringLiteral("当前欲导入的Excel文件存在问题！请按照上述提示核对修改！"));
}

void ShowImportSummary(const ImportResult& result) {
    ShowNotice(QStringLiteral("共导入") + QString::number(result.imported) +
               QStringLiteral("条记录"));
}

// ---- the import --------------------------------------------------------------------------

namespace {

// The bm columns the import fills, in the order of the insert's parameters.
const char* const kInsertColumns[] = {
    "id",           "pcid",     "xm",           "sfzh",       "zjlx",         "gzdw",
    "hj",           "zgzl",     "zylb",         "xb",         "mz",           "zzmm",
    "csrq",         "csd",      "byxx",         "sxzy",       "zgxw",         "zgxl",
    "cszy",         "jszw",     "rjxk",         "txdz",       "yb",           "lxdh",
    "mobile",       "dah",      "flag",         "graduateid", "dzyx",         "tbsj",
    "user",         "jddwname", "jddwadd",      "jddwtel",    "jddwZip",      "sxpdjd",
    "sxpdjdPassed", "stzkjd",   "stzkjdPassed", "xxkcjd",     "xxkcjdPassed", "pthjd",
    "pthjdPassed",  "ms",       "mszz",         "msPassed",   "sj",           "sjzz",
    "sjPassed",     "wyhyj",    "zr",           "wyhyjDate",  "wyhyjPassed",  "gxyj",
    "jgyj",         "remark"};

// Names and question marks come from the same array, so their numbers always agree. The names are
// quoted so that a column name can't be read as an SQL keyword.
QString insertStatement() {
    QStringList names, marks;
    for (const char* c : kInsertColumns) {
        names << QLatin1Char('"') + QLatin1String(c) + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into bm (") + names.join(QLatin1Char(',')) +
           QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Writes one row as an applicant in bm and its work history in grjl, both under a new id. It does
// not judge the row: a name without a code is stored without one and no error is raised, so
// checking beforehand is up to the caller. The transaction is the caller's too; takeBack() undoes
// the current row by deleting it.
class RowImporter {
public:
    RowImporter(Database& db, const QStringList& headings, const QString& path, const QString& pcid)
        : pcid_(pcid), hasHistory_(headingColumn(headings, workHistoryHeadings().first()) >= 0),
          // With "起时间1" the whole block is needed: a half block is named before any row
          // is written rather than found missing after the first applicant.
          columns_(headings, path,
                   checkedHeadings() + importOnlyHeadings() +
                       (hasHistory_ ? workHistoryHeadings() : QStringList()),
                   QStringLiteral("未导入任何记录")),
          codes_(db), insertApplicant_(db.prepare(insertStatement())),
          insertHistory_(db.prepare(QStringLiteral(
              "insert into grjl (bmid, qsj, zsj, dw, zw, zmr) values (?, ?, ?, ?, ?, ?)"))),
          deleteApplicant_(db.prepare(QStringLiteral("delete from bm where id = ?"))),
          deleteHistory_(db.prepare(QStringLiteral("delete from grjl where bmid = ?"))) {}

    void import(const WorkbookRow& cells) {
        cells_ = &cells;
        const QString id = NewRecordId();
        // Noted before the first insert, so that takeBack() can find what this row wrote even when
        // a later statement fails.
        importing_ = id;
        const QString typeName = value("资格种类");
        const QString typeCode = codes_.code(QStringLiteral("zgzl"), typeName);
        const QString subjectClass = codes_.subjectClass(typeName);
        // Bound by position: the values must stand in exactly the order of kInsertColumns, and a
        // column added there needs its value at the same place here. Free text goes in as the
        // sheet has it, while names are trimmed and turned into codes. The number is stored in
        // capitals, so a final x becomes X. The ...Passed columns and jgyj receive a constant 1.
        const QVariantList values = {
            id,
            pcid_,
            raw("姓名"),
            raw("证件号码").toUpper(),
            code("证件类型", "zjlx"),
            raw("工作单位"),
            raw("户籍"),
            typeCode,
            code("专业类别", "zylb"),
            code("性别", "xb"),
            code("民族", "mz"),
            code("政治面貌", "zzmm"),
            raw("出生日期"),
            raw("出生地"),
            raw("毕业学校"),
            code("所学专业", "sxzy"),
            code("最高学位", "zgxw"),
            code("最高学历", "zgxl"),
            code("从事职业", "cszy"),
            code("技术职务", "jszw"),
            codes_.importSubjectCode(value("任教学科"), typeCode, subjectClass),
            raw("通讯地址"),
            raw("邮编"),
            raw("联系电话"),
            raw("手机号码"),
            raw("档案号"),
            code("教师资格认定机构意见", "state"),
            code("是否应届毕业生", "graduate"),
            raw("电子邮箱"),
            raw("填表时间"),
            QStringLiteral("admin"),
            raw("鉴定单位全称"),
            raw("鉴定单位地址"),
            raw("鉴定单位电话"),
            raw("鉴定单位邮编"),
            code("思想品德鉴定意见", "sxpd"),
            1,
            code("身体健康状况", "stzk"),
            1,
            code("两学修学情况", "xxkc"),
            1,
            code("普通话水平", "pth"),
            1,
            raw("教育教学能力面试情况"),
            raw("教育教学能力面试组长"),
            1,
            raw("教育教学能力试讲情况"),
            raw("教育教学能力试讲组长"),
            1,
            raw("教师资格专家审查委员会意见"),
            raw("教师资格专家审查委员会主任"),
            raw("教师资格专家审查委员会意见日期"),
            1,
            raw("受委托高校意见"),
            1,
            raw("备注"),
        };
        insertApplicant_.bindAll(values);
        insertApplicant_.run();
        // Without a history block columns_ doesn't know those headings, and a look-up would give
        // -1.
        if (!hasHistory_)
            return;
        const QStringList& headings = workHistoryHeadings();
        for (int i = 0; i < kWorkHistoryEntries; ++i) {
            QVariantList entry = {id};
            bool complete = true;
            for (int k = 0; k < 5; ++k) {
                // The heading's position is the entry times five plus the field: entry index 1 and
                // field index 2 give 7, which is 单位2. The loop doesn't stop at an empty cell, and
                // the entry is judged once its five cells are read.
                const QString cell = cells.cell(columns_[headings.at(i * 5 + k)]);
                complete = complete && !cell.trimmed().isEmpty();
                entry << cell;
            }
            if (!complete)
                continue; // an entry with a cell left empty is not one
            insertHistory_.bindAll(entry);
            insertHistory_.run();
        }
    }

    // Takes back what the row being imported wrote: its applicant (by the id it was given,
    // new to the database) and the work history under that id.
    void takeBack() {
        // The id is cleared at the end, so a second call finds nothing to delete. History rows go
        // before the applicant they belong to.
        if (importing_.isEmpty())
            return;
        deleteHistory_.bindAll({importing_});
        deleteHistory_.run();
        deleteApplicant_.bindAll({importing_});
        deleteApplicant_.run();
        importing_.clear();
    }

    // The row being imported, as a message names it.
    QString describeRow() const {
        // The number and the name are filled in by one arg() call, so a percent sign with a digit
        // inside the number can't take the name's place.
        return QStringLiteral("第 %1 行（%2 %3）")
            .arg(cells_->sheetRow())
            .arg(raw("证件号码"), raw("姓名"));
    }

private:
    QString raw(const char* heading) const { return cells_->cell(columns_[heading]); }
    QString value(const char* heading) const { return raw(heading).trimmed(); }
    QString code(const char* heading, const char* table) const {
        return codes_.code(QLatin1String(table), value(heading));
    }

    QString pcid_;
    // Must stay declared above columns_, whose initialiser reads it to decide whether the history
    // headings are required.
    bool hasHistory_;
    Columns columns_;
    CodeMaps codes_;
    Statement insertApplicant_;
    Statement insertHistory_;
    Statement deleteApplicant_;
    Statement deleteHistory_;
    QString importing_; // the id of the applicant the row being imported writes
    const WorkbookRow* cells_ = nullptr;
};

} // namespace

namespace {

// Thrown by the import's sink to end the read at a row the database refused.
struct RowRefused {};

// The import as the rows come, inside the caller's transaction.
class ImportSink : public WorkbookRowSink {
public:
    ImportSink(Database& db, const QString& path, const ImportOptions& options,
               const QVector<bool>& passed)
        : db_(db), path_(path), options_(options), passed_(passed), progress_(ui::progress()) {}

    // Building the importer checks the headings and prepares the statements; a missing heading
    // throws here, before a row is written.
    void headings(const QStringList& headings, int rowsHint) override {
        importer_.emplace(db_, headings, path_, options_.pcid);
        progress_.setRange(0, rowsHint);
        progress_.setValue(0);
    }
    void row(const WorkbookRow& cells) override {
        // Counts skipped rows as well, because the index has to match the one the check used. If
        // rows 0 and 2 passed and row 1 did not, row 2 must look up the third verdict. A row
        // beyond the verdicts counts as not passed.
        const int index = row_++;
        if (options_.onlyPassed && !passed_.value(index)) {
            ++result.skipped;
            return;
        }
        try {
            importer_->import(cells);
        } catch (const std::exception& e) {
            // The cause and the row are noted before anything is undone. Taking back is tried only
            // while the transaction is still open: if the engine has already rolled it back, the
            // row is gone along with the others. RowRefused then carries control out of the reader
            // to importRows(), which reports the failure.
            failure = errorText(e);
            failedRow = importer_->describeRow();
            if (db_.inTransaction())
                importer_->takeBack();
            throw RowRefused{};
        }
        ++result.imported;
        progress_.step();
        progress_.keepAlive();
    }
    // A sheet without any text names its missing headings as the import's refusal.
    void requireHeadings() {
        if (!importer_)
            headings({}, 0);
    }

    ImportResult result;
    // Set together with failedRow, and read by importRows() after the read has ended.
    QString failure;
    QString failedRow; // empty while no row was refused

private:
    Database& db_;
    const QString& path_;
    const ImportOptions& options_;
    // The verdicts belong to importRows() and are complete before this sink receives its first
    // row.
    const QVector<bool>& passed_;
    Progress& progress_;
    std::optional<RowImporter> importer_;
    int row_ = 0;
};

// One transaction for the whole import (one commit, and a killed import leaves nothing). A
// refused row takes back only its own applicant and work history, deleting them by the
// applicant's new id; the rows before it are kept. (A savepoint per row would do the same at
// two and a half times the cost: the engine copies, and encrypts, every page a row touches
// into the savepoint's journal.) rows hands the rows to the sink, once for the check of
// onlyPassed and once for the import.
ImportResult importRows(Database& db, const QString& path, const ImportOptions& options,
                        const std::function<void(WorkbookRowSink&)>& rows) {
    // Stays empty unless onlyPassed is set, and the sink doesn't consult it otherwise.
    QVector<bool> passed;
    if (options.onlyPassed) {
        CheckOptions check;
        check.maxTypes = options.maxTypes;
        // A verdict on the whole row is needed: without it the check stops at the education line,
        // and a row that also fails a later test would count as passed.
        check.judgeWholeRows = true;
        check.silent = true;
        CheckSink checked(db, path, check, {});
        rows(checked);
        passed = checked.finish().passed;
    }
    // The check has finished by now, so the transaction covers just the importing read.
    ImportSink sink(db, path, options, passed);
    Transaction all(db);
    try {
        rows(sink);
        sink.requireHeadings();
    } catch (const RowRefused&) {
    }
    if (!sink.failedRow.isEmpty() && !db.inTransaction()) {
        // The engine gave up the whole transaction (a full disk): nothing was kept.
        ShowAttention(QStringLiteral("保存失败"));
        throw Error(QStringLiteral("Excel文件 %1 的%2无法保存：%3。未导入任何记录")
                        .arg(path, sink.failedRow, sink.failure));
    }
    // Reached after a refused row too, so that the rows before it are kept. The Error thrown below
    // therefore doesn't mean that the import had no effect; its text gives the number of records
    // already saved.
    all.commit();
    if (!sink.failedRow.isEmpty()) {
        ShowAttention(QStringLiteral("保存失败"));
        throw Error(QStringLiteral("Excel文件 %1 的%2无法保存：%3。此行及其后的记录未导入，"
                                   "此前的 %4 条记录已导入")
                        .arg(path, sink.failedRow, sink.failure)
                        .arg(sink.result.imported));
    }
    if (!options.silent)
        ShowImportSummary(sink.result);
    return sink.result;
}

} // namespace

ImportResult ImportApplicantSheet(Database& db, const WorkbookSheet& sheet, const QString& path,
                                  const ImportOptions& options) {
    // The lambda may run twice, once for the check and once for the import; rows held in memory
    // come out the same both times.
    return importRows(db, path, options, [&](WorkbookRowSink& sink) { feedRows(sheet, sink); });
}

ImportResult ImportApplicantWorkbook(Database& db, const QString& path,
                                     const ImportOptions& options) {
    // With onlyPassed the file is opened and read twice. Verdicts are matched by position, so the
    // file must not change between the two reads.
    return importRows(db, path, options, [&](WorkbookRowSink& sink) {
        readWorkbookRows(path, kApplicantSheetName, sink);
    });
}

// ---- workbooks written for collection points ---------------------------------------------

namespace {

// Written beside the target and put in place by close(): a failure or a kill leaves the
// target as it was.
class NewWorkbook {
public:
    // checked() runs before pending_ is made, so a missing folder is reported by name before an
    // attempt to write there. The messages name the target, not the pending file.
    explicit NewWorkbook(const QString& target) : target_(target), pending_(checked(target)) {
        book_ = workbook_new(QFile::encodeName(pending_.path()).constData());
        if (!book_)
            throw Error(QStringLiteral("无法写入文件 %1").arg(target));
        // The sheet and the format belong to the workbook and are freed with it, so the class
        // never frees them itself.
        sheet_ = workbook_add_worksheet(book_, kApplicantSheetName.toUtf8().constData());
        text_ = workbook_add_format(book_);
        format_set_num_format_index(text_, 49); // "@": every cell is text
    }
    // Closes a workbook that close() never reached, for instance after a failed write(). This
    // frees its memory, and as the pending file is not committed the target keeps its old content.
    ~NewWorkbook() {
        if (book_)
            workbook_close(book_);
    }
    NewWorkbook(const NewWorkbook&) = delete;
    NewWorkbook& operator=(const NewWorkbook&) = delete;

    // Stored as a string, so an 18-digit identity number keeps its digits; as a number Excel would
    // hold just 15 of them and drop leading zeros.
    void write(int row, int column, const QString& text) {
        const lxw_error error = worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column),
                                                       text.toUtf8().constData(), text_);
        if (error != LXW_NO_ERROR)
            throw Error(QStringLiteral("无法写入 %1：%2")
                            .arg(target_, QString::fromUtf8(lxw_strerror(error))));
    }
    // Formats whole columns, so cells filled in later are text as well. The last column is count -
    // 1: five headings cover columns 0 to 4. count must be at least 1.
    void textColumns(int count, double width) {
        worksheet_set_column(sheet_, 0, lxw_col_t(count - 1), width, text_);
    }
    void close() {
        // book_ is emptied before the call, so the destructor won't close the workbook a second
        // time if closing throws. The commit comes last: the target is replaced only after the
        // workbook has been written without an error.
        CloseWorkbook(std::exchange(book_, nullptr), target_);
        pending_.commit();
    }

private:
    static const QString& checked(const QString& target) {
        const QFileInfo info(target);
        if (!QFileInfo(info.absolutePath()).isDir())
            throw Error(QStringLiteral("无法写入 %1：文件夹 %2 不存在")
                            .arg(target, QDir::toNativeSeparators(info.absolutePath())));
        return target;
    }

    QString target_;
    PendingFile pending_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* text_ = nullptr;
};

} // namespace

void WriteProblemWorkbook(const QString& target, const QVector<SheetProblem>& problems) {
    // These three must keep the order in which SheetChecker fills personCells; the cells are
    // matched with the headings by position alone.
    const QStringList identifying = {QStringLiteral("证件号码"), QStringLiteral("姓名"),
                                     QStringLiteral("资格种类")};
    NewWorkbook book(target);
    const QStringList headings =
        QStringList{QStringLiteral("行号")} + identifying + QStringList{QStringLiteral("问题")};
    book.textColumns(int(headings.size()), 22);
    for (int c = 0; c < headings.size(); ++c)
        book.write(0, c, headings.at(c));
    // Row 0 holds the headings. An empty problem list still gives a valid workbook with that one
    // row.
    int row = 1;
    for (const SheetProblem& p : problems) {
        book.write(row, 0, QString::number(p.sheetRow));
        for (int c = 0; c < identifying.size(); ++c)
            book.write(row, c + 1, p.personCells.value(c));
        // The suffixes begin with a space because they follow other text in a message line; in a
        // cell of its own the space is dropped.
        book.write(row, int(identifying.size()) + 1, p.suffix.trimmed());
        ++row;
    }
    book.close();
}

QString problemWorkbookPath(const QString& source) {
    const QFileInfo info(source);
    // Placed in the source's folder. Only the last extension is cut, so "a.b.xlsx" gives
    // "a.b_问题记录.xlsx". Sources that differ only in their last extension share one result file.
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("_问题记录.xlsx"));
}

void WriteApplicantTemplate(const QString& target) {
    // The same three lists that check and import require, so a sheet filled in from this template
    // has every heading both of them look for, the complete history block included.
    const QStringList headings = checkedHeadings() + importOnlyHeadings() + workHistoryHeadings();
    NewWorkbook book(target);
    book.textColumns(int(headings.size()), 16);
    for (int c = 0; c < headings.size(); ++c)
        book.write(0, c, headings.at(c));
    book.close();
}

} // namespace kel
