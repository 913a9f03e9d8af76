/*
 * Builds the select statements for two applicant rosters and exports their results to a workbook.
 * The fixed roster comes from kColumns and reads bm, either whole or limited to the applicants in
 * querytemp; the chosen-fields roster comes from kFields and reads querytemp alone. Table texts
 * are joined into the SQL unbound, so they must stay constants; a caller's label is only matched
 * against the table and never enters the statement.
 */
#include "query/RosterExport.h"

#include "common/Error.h"
#include "data/KelDataModule.h"
#include "query/ExcelTools.h"

#include <QStringList>

namespace kel {

namespace {

// One output column: its heading and either a column of bm ("a") or the code table whose name
// stands for the code in that column.
struct RosterColumn {
    const char* heading;
    const char* column;
    const char* codeTable; // nullptr: the column's own value
};

// The order here is the column order of the result. A column of bm may appear twice: sxzy gives
// its code and then its name, zylb its name and later its code.
const RosterColumn kColumns[] = {
    {"姓名", "xm", nullptr},
    {"资格种类", "zgzl", "zgzl"},
    {"任教学科", "rjxk", "rjxk"},
    {"数据状态", "flag", "state"},
    {"工作单位", "gzdw", nullptr},
    {"邮编", "yb", nullptr},
    {"联系电话", "lxdh", nullptr},
    {"专业类别", "zylb", "zylb"},
    {"户籍", "hj", nullptr},
    {"政治面貌", "zzmm", "zzmm"},
    {"出生地", "csd", nullptr},
    {"毕业学校", "byxx", nullptr},
    {"所学专业代码", "sxzy", nullptr},
    {"所学专业", "sxzy", "sxzy"},
    {"最高学位", "zgxw", "zgxw"},
    {"最高学历", "zgxl", "zgxl"},
    {"技术职务", "jszw", "jszw"},
    {"手机号码", "mobile", nullptr},
    {"通讯地址", "txdz", nullptr},
    {"电子邮箱", "dzyx", nullptr},
    {"性别", "xb", "xb"},
    {"出生日期", "csrq", nullptr},
    {"民族", "mz", "mz"},
    {"报名号", "bmh", nullptr},
    {"证件号码", "sfzh", nullptr},
    {"证件类型", "zjlx", "zjlx"},
    {"是否师范类", "zylb", nullptr},
    {"档案号", "dah", nullptr},
    {"鉴定单位全称", "jddwname", nullptr},
    {"鉴定单位地址", "jddwadd", nullptr},
    {"鉴定单位电话", "jddwtel", nullptr},
    {"鉴定单位邮编", "jddwZip", nullptr},
    {"思想品德鉴定意见", "sxpdjd", "sxpd"},
    {"身体健康状况", "stzkjd", "stzk"},
    {"两学修学情况", "xxkcjd", "xxkc"},
    {"普通话水平", "pthjd", "pth"},
    {"教育教学能力面试情况", "ms", nullptr},
    {"教育教学能力面试组长", "mszz", nullptr},
    {"教育教学能力试讲情况", "sj", nullptr},
    {"教育教学能力试讲组长", "sjzz", nullptr},
    {"教师资格专家审查委员会意见", "wyhyj", nullptr},
    {"教师资格专家审查委员会主任", "zr", nullptr},
    {"教师资格专家审查委员会意见日期", "wyhyjDate", nullptr},
    {"受委托高校意见", "gxyj", nullptr},
    {"教师资格认定机构意见", "flag", "state"},
    {"备注", "remark", nullptr},
    {"采集单位", "cjdw", nullptr},
    {"填表时间", "tbsj", nullptr},
    {"从事职业", "cszy", "cszy"},
};

// The entry for 性别 becomes "(select name from xb where id = a.xb)", the one for 工作单位 just
// "a.gzdw". With a subselect, a code missing from its table gives an empty cell; a join would drop
// the whole applicant.
QString outputExpression(const RosterColumn& c) {
    const QString column = QStringLiteral("a.") + QLatin1String(c.column);
    if (c.codeTable)
        return QStringLiteral("(select name from %1 where id = %2)")
            .arg(QLatin1String(c.codeTable), column);
    // Where kel_date gives null, coalesce falls back to the text as stored, so the birth date is
    // still exported.
    if (QLatin1String(c.column) == QLatin1String("csrq"))
        return QStringLiteral("coalesce(kel_date(a.csrq), a.csrq)");
    return column;
}

// The chooser's fields after 姓名: label, the column's expression, the workbook heading.
// Code columns are shown by name, except 所学专业代码 and 是否是师范类 which show the code.
struct RosterField {
    const char* label;
    const char* expression;
    const char* heading;
};

// Labels are the lookup keys and must be unique. The heading may differ from the label: 是否是师范类 is
// headed 是否师范类. The expressions rely on the alias a, which rosterFieldsStatement gives to
// querytemp.
const RosterField kFields[] = {
    {"性别", "(select xb.name from xb where xb.id=a.xb)", "性别"},
    {"出生日期", "coalesce(kel_date(a.csrq), a.csrq)", "出生日期"},
    {"民族", "(select mz.name from mz where mz.id=a.mz)", "民族"},
    {"证件类型", "(select zjlx.name from zjlx where zjlx.id=a.zjlx)", "证件类型"},
    {"证件号码", "a.sfzh", "证件号码"},
    {"报名号", "a.bmh", "报名号"},
    {"档案号", "a.dah", "档案号"},
    {"资格种类", "(select zgzl.name from zgzl where zgzl.id=a.zgzl)", "资格种类"},
    {"任教学科", "(select rjxk.name from rjxk where rjxk.id=a.rjxk)", "任教学科"},
    {"证书编号", "a.zsbh", "证书编号"},
    {"数据状态", "(select state.name from state where a.flag=state.id)", "数据状态"},
    {"工作单位", "a.gzdw", "工作单位"},
    {"邮编", "a.yb", "邮编"},
    {"联系电话", "a.lxdh", "联系电话"},
    {"专业类别", "(select zylb.name from zylb where zylb.id=a.zylb)", "专业类别"},
    {"户籍", "a.hj", "户籍"},
    {"政治面貌", "(select zzmm.name from zzmm where zzmm.id=a.zzmm)", "政治面貌"},
    {"出生地", "a.csd", "出生地"},
    {"毕业学校", "a.byxx", "毕业学校"},
    {"是否应届毕业生", "(select graduate.name from graduate where graduate.id=a.graduateid)",
     "是否应届毕业生"},
    {"所学专业代码", "a.sxzy", "所学专业代码"},
    {"所学专业", "(select sxzy.name from sxzy where sxzy.id=a.sxzy)", "所学专业"},
    {"最高学位", "(select zgxw.name from zgxw where zgxw.id=a.zgxw)", "最高学位"},
    {"最高学历", "(select zgxl.name from zgxl where zgxl.id=a.zgxl)", "最高学历"},
    {"技术职务", "(select jszw.name from jszw where jszw.id=a.jszw)", "技术职务"},
    {"手机号码", "a.mobile", "手机号码"},
    {"通讯地址", "a.txdz", "通讯地址"},
    {"电子邮箱", "a.dzyx", "电子邮箱"},
    {"从事职业", "(select cszy.name from cszy where cszy.id=a.cszy)", "从事职业"},
    {"是否是师范类", "a.zylb", "是否师范类"},
    {"鉴定单位全称", "a.jddwname", "鉴定单位全称"},
    {"鉴定单位地址", "a.jddwadd", "鉴定单位地址"},
    {"鉴定单位电话", "a.jddwtel", "鉴定单位电话"},
    {"鉴定单位邮编", "a.jddwzip", "鉴定单位邮编"},
    {"思想品德鉴定意见", "(select sxpd.name from sxpd where sxpd.id=a.sxpdjd)", "思想品德鉴定意见"},
    {"身体健康状况", "(select stzk.name from stzk where stzk.id=a.stzkjd)", "身体健康状况"},
    {"两学修学情况", "(select xxkc.name from xxkc where xxkc.id=a.xxkcjd)", "两学修学情况"},
    {"普通话水平", "(select pth.name from pth where pth.id=a.pthjd)", "普通话水平"},
    {"教育教学能力面试情况", "a.ms", "教育教学能力面试情况"},
    {"教育教学能力面试组长", "a.mszz", "教育教学能力面试组长"},
    {"教育教学能力试讲情况", "a.sj", "教育教学能力试讲情况"},
    {"教师资格专家审查委员会意见", "a.wyhyj", "教师资格专家审查委员会意见"},
    {"教师资格专家审查委员会主任", "a.zr", "教师资格专家审查委员会主任"},
    {"教师资格专家审查委员会审查日期", "a.wyhyjDate", "教师资格专家审查委员会意见日期"},
    {"受委托高校意见", "a.gxyj", "受委托高校意见"},
    {"教师资格认定机构意见", "(select state.name from state where a.flag=state.id)",
     "教师资格认定机构意见"},
    {"备注", "a.remark", "备注"},
};

// Matches the whole label exactly and returns a pointer into the static table, which stays valid,
// or null for an unknown label. 姓名 is not in the table, so it gives null too.
const RosterField* findField(const QString& label) {
    for (const RosterField& f : kFields)
        if (label == QString::fromUtf8(f.label))
            return &f;
    return nullptr;
}

} // namespace

QString rosterStatement(RosterRows rows) {
    QStringList outputs;
    // Headings become column names in double quotes, which SQL reads as identifiers, so a heading
    // must not contain a double quote itself.
    for (const RosterColumn& c : kColumns)
        outputs << outputExpression(c) + QStringLiteral(" as \"") + QString::fromUtf8(c.heading) +
                       QLatin1Char('"');
    QString sql = QStringLiteral("select ") + outputs.join(QStringLiteral(", ")) +
                  QStringLiteral(" from bm as a");
    // The id and the name are tested separately, and each may match any row of querytemp. With an
    // empty querytemp the roster has no rows.
    if (rows == RosterRows::QueryTemp)
        sql += QStringLiteral(" where a.id in (select id from querytemp) and a.xm in (select xm "
                              "from querytemp)");
    return sql + QStringLiteral(" order by a.lrsj");
}

// The statement takes no parameters, and the result is whatever the workbook export returns.
bool ExportRoster(TkelDataModule& dm, RosterRows rows) {
    return ExportDataSetToWorkbook(dm.RunQuery(rosterStatement(rows)), 100);
}

const QStringList& rosterFieldLabels() {
    // Built once, on the first call, and shared afterwards. 姓名 is put in front by hand because
    // kFields does not hold it.
    static const QStringList labels = [] {
        QStringList l{QStringLiteral("姓名")};
        for (const RosterField& f : kFields)
            l << QString::fromUtf8(f.label);
        return l;
    }();
    return labels;
}

// For 姓名 and 报名号 this gives: select a.xm as "姓名",a.bmh as "报名号" from querytemp as a order by
// a.rowid. The other columns follow the order of the caller's list, and an empty list leaves the
// name alone.
QString rosterFieldsStatement(const QStringList& fields) {
    QString sql = QStringLiteral("select a.xm as \"姓名\"");
    for (const QString& label : fields) {
        // The name is already the first column wherever the caller lists it. Without this skip the
        // lookup would find nothing and throw.
        if (label == QStringLiteral("姓名"))
            continue;
        const RosterField* f = findField(label);
        if (!f)
            throw Error(QStringLiteral("花名册没有字段“%1”").arg(label));
        sql += QLatin1Char(',') + QString::fromUtf8(f->expression) + QStringLiteral(" as \"") +
               QString::fromUtf8(f->heading) + QLatin1Char('"');
    }
    // Rows come in the rowid order of querytemp, not by lrsj as in the fixed roster.
    return sql + QStringLiteral(" from querytemp as a order by a.rowid");
}

// querytemp must be filled beforehand. An unknown label throws while the statement is being built,
// so no query runs and no workbook is started.
bool ExportRosterFields(TkelDataModule& dm, const QStringList& fields) {
    return ExportDataSetToWorkbook(dm.RunQuery(rosterFieldsStatement(fields)), 100);
}

} // namespace kel
