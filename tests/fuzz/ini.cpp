// The INI reader: any file, any section and key (the first two lines of the input name them,
// the rest is the file).
#include "FuzzSupport.h"

#include "common/IniFile.h"

#include <QByteArray>
#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = input.split('\n');
    const QString section = QString::fromUtf8(lines.value(0));
    const QString key = QString::fromUtf8(lines.value(1));
    const QString file = kel::fuzz::inputFile(data, size, QStringLiteral("input.ini"));
    kel::ReadIniString(file, section, key, QStringLiteral("default"));
    kel::ReadIniString(file, QStringLiteral("pic"), QStringLiteral("x"));
    return 0;
}
