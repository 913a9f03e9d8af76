#include "cli/KelctlCommands.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "data/Dataset.h"
#include "data/KelDataModule.h"
#include "registration/ApplicantSearch.h"

namespace kel::cli {

namespace {

// The registration window's search boxes, checked for each option given (an option given
// empty is a checked box left empty, which the search refuses as the window does).
SearchBoxes searchBoxes(const Options& o) {
    SearchBoxes boxes;
    const auto box = [&o](const char* name, bool& checked, QString& input) {
        const auto it = o.values.constFind(QLatin1String(name));
        checked = it != o.values.constEnd();
        if (checked)
            input = it->trimmed();
    };
    box("name", boxes.byName, boxes.name);
    box("sfzh", boxes.byId, boxes.idNumber);
    box("zgzl", boxes.byType, boxes.typeItem);
    box("unit", boxes.byUnit, boxes.unit);
    // The window's type list gives "code-name"; the search takes its first character.
    if (boxes.byType && boxes.typeItem.size() > 1)
        throw Error(
            QStringLiteral("--zgzl 是一个字符的资格种类代码，不能是 %1").arg(boxes.typeItem));
    return boxes;
}

// Runs the search; the number of applicants found, or -1 when the search refused its boxes.
int search(TkelDataModule& dm, const Options& o) {
    if (!RunSearch(dm, searchBoxes(o)))
        return -1;
    const int found = dm.bmADOQuery->recordCount();
    reportFound(found);
    return found;
}

} // namespace

// kelctl set-state STATE [search options]: the window's "认定机构意见批量处理" buttons on the
// applicants its search finds.
int setState(const Options& o, std::FILE*) {
    if (o.arguments.size() != 1 || !QStringList{"1", "2", "3"}.contains(o.arguments.first()))
        throw Error(QStringLiteral("set-state 需要一个数据状态：1（暂不处理）、2（不同意）或 "
                                   "3（同意）"));
    TkelDataModule dm(AppPath());
    const int found = search(dm, o);
    if (found < 0)
        return 1;
    if (found > 0)
        BatchSetFlag(dm, o.arguments.first());
    return 0;
}

// kelctl delete [search options] --yes: the window's "数据批量删除" on the applicants its search
// finds; --save-to answers the roster's save dialog.
int deleteFound(const Options& o, std::FILE*) {
    if (!o.arguments.isEmpty())
        throw Error(QStringLiteral("delete 只接受查询条件：--name、--sfzh、--zgzl、--unit"));
    TkelDataModule dm(AppPath());
    const int found = search(dm, o);
    if (found < 0)
        return 1;
    if (found == 0)
        return 0;
    if (!BatchDelete(dm))
        return 1;
    std::fputs(QStringLiteral("数据已经删除！\n").toUtf8().constData(), stdout);
    return 0;
}

} // namespace kel::cli
