// Package and issued-data extraction: any archive, extracted into an empty folder with and
// without the package password. Whatever is written must lie inside the folder.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "common/PackageArchive.h"

#include <QDirIterator>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archive = kel::fuzz::inputFile(data, size, QStringLiteral("input.zip"));
    for (const QString& password : {QString(), QStringLiteral("fuzz")}) {
        const QString out = kel::fuzz::emptyOutputFolder();
        try {
            kel::ExtractPackage(out, archive, false, password, false);
        } catch (const kel::Error&) {
        }
        QDirIterator it(out, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (!QFileInfo(it.next()).canonicalFilePath().startsWith(
                    QFileInfo(out).canonicalFilePath() + QLatin1Char('/')))
                __builtin_trap(); // a link out of the folder
    }
    return 0;
}
