#include "registration/ApplicantSearch.h"

#include "common/Messages.h"
#include "data/KelDataModule.h"
#include "data/LikePattern.h"
#include "query/RosterExport.h"


namespace kel {

namespace {

const QString kOrder = QStringLiteral("order by lrsj asc");

} // namespace

SearchStatement BuildSearch(const SearchBoxes& boxes) {
    SearchStatement s;
    QString condition;
    auto add = [&](bool checked, const QString& value, const QString& fragment,
                   const QString& prompt, const QVariant& bound) {
        if (!checked || !s.missing.isEmpty())
            return;
        if (value.isEmpty()) {
            s.missing = prompt;
            return;
        }
        condition += fragment + QStringLiteral(" and ");
        s.params << bound;
    };
    add(boxes.byName, boxes.name, QStringLiteral(" xm") + kLikeLiteral,
        QStringLiteral("请输入姓名！"), ContainsPattern(boxes.name));
    add(boxes.byId, boxes.idNumber, QStringLiteral(" sfzh=?"), QStringLiteral("请输入证件号码！"),
        boxes.idNumber);
    add(boxes.byType, boxes.typeItem, QStringLiteral(" zgzl=?"), QStringLiteral("请选择资格种类！"),
        boxes.typeItem.left(1));
    add(boxes.byUnit, boxes.unit, QStringLiteral(" cjdw=?"), QStringLiteral("请选择采集单位！"),
        boxes.unit);
    if (!s.missing.isEmpty()) {
        s.params.clear();
        return s;
    }
    // The last "and " goes; with no box checked the statement lists every applicant. The
    // condition picks row ids first: a name test then scans the small index holding xm
    // instead of every row of bm, and only the found rows are read whole.
    if (condition.isEmpty())
        s.sql = QStringLiteral("select * from bm ") + kOrder;
    else
        s.sql = QStringLiteral("select * from bm where rowid in (select rowid from bm where") +
                condition.chopped(4) + QStringLiteral(") ") + kOrder;
    return s;
}

bool RunSearch(TkelDataModule& dm, const SearchBoxes& boxes) {
    dm.ExecSql(QStringLiteral("delete from querytemp"));
    const SearchStatement s = BuildSearch(boxes);
    if (!s.missing.isEmpty()) {
        ShowPrompt(s.missing);
        return false;
    }
    dm.OpenApplicants(s.sql, s.params);
    dm.ExecSql(QStringLiteral("INSERT INTO querytemp ") + s.sql, s.params);
    return true;
}

void BatchSetFlag(TkelDataModule& dm, const QString& flag) {
    const bool numbered =
        dm.db()
            .scalar(QStringLiteral("select count(*) from querytemp where zsbh<>'' and "
                                   "not(zsbh is null) and flag='4'"))
            .toInt() > 0;
    if (numbered)
        ShowNotice(
            QStringLiteral("查询到记录中存在已有证书编号的数据，将只修改没有证书编号的数据！"));
    dm.ExecSql(QStringLiteral("update bm set flag=? where bm.id in (select id from querytemp) "
                              "and bm.xm in (select xm from querytemp) and bm.zsbh is null "),
               {flag});
    ShowNotice(QStringLiteral("修改完成，请再次查询查看！"));
}

bool BatchDelete(TkelDataModule& dm) {
    if (!AskConfirm(QStringLiteral("确定要删除这些数据吗？数据首先导出EXCEL，然后删除")))
        return false;
    // The roster is the operator's only copy of what goes: it is offered before any row is
    // deleted, and a cancelled or failed export does not stop the delete.
    ExportRoster(dm, RosterRows::QueryTemp);
    Transaction tx(dm.db());
    dm.ExecSql(QStringLiteral("delete from grjl where grjl.bmid in (select id from querytemp)"));
    dm.ExecSql(QStringLiteral("delete from bm where bm.id in (select id from querytemp) and "
                              "bm.xm in (select xm from querytemp)"));
    tx.commit();
    return true;
}

} // namespace kel
