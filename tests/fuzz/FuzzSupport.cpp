#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace kel::fuzz {

namespace {

QTemporaryDir& scratch() {
    // Removed when the process ends normally; libFuzzer's own runs end that way too.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("kel-fuzz-XXXXXX")));
    if (!dir.isValid())
        std::abort();
    return dir;
}

} // namespace

QString inputFile(const uint8_t* data, size_t size, const QString& name) {
    const QString path = scratch().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort(); // the scratch folder itself failed: no finding of the target's
    return path;
}

QString emptyOutputFolder() {
    QDir out(scratch().filePath(QStringLiteral("out")));
    if ((out.exists() && !out.removeRecursively()) || !QDir().mkpath(out.path()))
        std::abort();
    return out.path();
}

void startGuiApplication() {
    // Never destroyed: libFuzzer leaves by exit(), after which Qt's own statics are gone.
    static QGuiApplication* app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kel_fuzz";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

} // namespace kel::fuzz
