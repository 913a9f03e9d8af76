#include "query/RosterExport.h"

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

QString outputExpression(const RosterColumn& c) {
    const QString column = QStringLiteral("a.") + QLatin1String(c.column);
    if (c.codeTable)
        return QStringLiteral("(select name from %1 where id = %2)")
            .arg(QLatin1String(c.codeTable), column);
    if (QLatin1String(c.column) == QLatin1String("csrq"))
        return QStringLiteral("coalesce(strftime('%Y-%m-%d', a.csrq), a.csrq)");
    return column;
}

} // namespace

QString rosterStatement(RosterRows rows) {
    QStringList outputs;
    for (const RosterColumn& c : kColumns)
        outputs << outputExpression(c) + QStringLiteral(" as \"") + QString::fromUtf8(c.heading) +
                       QLatin1Char('"');
    QString sql = QStringLiteral("select ") + outputs.join(QStringLiteral(", ")) +
                  QStringLiteral(" from bm as a");
    if (rows == RosterRows::QueryTemp)
        sql += QStringLiteral(" where a.id in (select id from querytemp) and a.xm in (select xm "
                              "from querytemp)");
    return sql + QStringLiteral(" order by a.lrsj");
}

bool ExportRoster(TkelDataModule& dm, RosterRows rows) {
    return ExportDataSetToWorkbook(dm.RunQuery(rosterStatement(rows)), 100);
}

} // namespace kel
