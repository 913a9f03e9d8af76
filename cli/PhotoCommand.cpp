#include "cli/KelctlCommands.h"

#include "capture/PhotoImport.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "data/KelDataModule.h"

namespace kel::cli {

// kelctl import-photos DIR: the window "照片批量导入" on one folder. The count line and the
// log (the files not stored) go to standard output, as the window shows them.
int importPhotos(const Options& o, std::FILE* out) {
    if (o.arguments.size() != 1)
        throw Error(QStringLiteral("import-photos 需要一个照片目录：kelctl import-photos 目录"));
    const QString folder = o.arguments.first();
    auto print = [out](const QString& line) {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), out);
        std::fflush(out);
    };
    TkelDataModule dm(AppPath());
    const QStringList entries = PhotoEntries(folder);
    print(QStringLiteral("总人数: ") + QString::number(entries.size()));
    const int stored = ImportPhotos(dm, folder, entries, print);
    return stored < entries.size() ? kSomeRecordsRefused : 0;
}

} // namespace kel::cli
