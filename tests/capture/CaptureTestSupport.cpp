/*
 * Prepares a program folder for capture tests and looks into the libraries a loader has opened
 * from it. Each look asks dlopen for the full path without loading anything, so a library merely
 * copied by install counts as absent. fakeCalls and fakeSet build on loadedSymbol to reach the
 * fakes' own exports, so fakeSet works only after the library is loaded.
 */
#include "CaptureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace kel::test {

void CaptureTest::SetUp() {
    KelTest::SetUp();
    savedCurrent_ = QDir::currentPath();
}

void CaptureTest::TearDown() {
    QDir::setCurrent(savedCurrent_);
    KelTest::TearDown();
}

void CaptureTest::install(const char* builtPath) {
    const QString source = QString::fromLocal8Bit(builtPath);
    const QString target = path(QFileInfo(source).fileName());
    // QFile::copy refuses to overwrite, so a file of that name must go first.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
}

void CaptureTest::writeCapCfg(const QString& content) {
    writeFile("CapCfg.ini", content.toUtf8());
}

bool CaptureTest::isLoaded(const char* library) const {
    void* handle = dlopen(QFile::encodeName(path(QString::fromLatin1(library))).constData(),
                          RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle); // only the reference NOLOAD took
    return true;
}

void* CaptureTest::loadedSymbol(const char* library, const char* symbol) const {
    void* handle = dlopen(QFile::encodeName(path(QString::fromLatin1(library))).constData(),
                          RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* fn = dlsym(handle, symbol);
    // The returned address stays valid only while whoever loaded the library keeps it open.
    dlclose(handle);
    return fn;
}

QString CaptureTest::fakeCalls(const char* library) const {
    auto fn = reinterpret_cast<const char* (*)()>(loadedSymbol(library, "FakeCalls"));
    return fn ? QString::fromUtf8(fn()) : QStringLiteral("<not loaded>");
}

void CaptureTest::fakeSet(const char* library, const char* exportName, bool ok,
                          const QByteArray& gbkErr) const {
    auto fn =
        reinterpret_cast<void (*)(const char*, int, const char*)>(loadedSymbol(library, "FakeSet"));
    ASSERT_NE(fn, nullptr) << library;
    fn(exportName, ok ? 1 : 0, gbkErr.constData());
}

} // namespace kel::test
