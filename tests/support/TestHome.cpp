/*
 * Points the process-wide state at a fresh temporary folder and the fixture's scripted services
 * before a test, and undoes this afterwards. The data module is opened on demand over that folder
 * and must be closed before the folder is removed.
 */
#include "support/TestHome.h"

#include "common/Clock.h"
#include "data/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel::test {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void KelTest::SetUp() {
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    qputenv("VERIDAN_HOME", QFile::encodeName(dir_->path()));
    // The failure is recorded without ending the test, which runs on.
    msgs.onUnexpected = [](const QString& what) {
        ADD_FAILURE() << "unexpected question: " << what.toStdString();
    };
    files.onUnexpected = [](const QString& what) {
        ADD_FAILURE() << "unexpected dialog: " << what.toStdString();
    };
    ui::setMessages(&msgs);
    ui::setFileDialogs(&files);
    ui::setProgress(&progress);
    globals() = GlobalValues{};
}

void KelTest::resetDataModule() {
    dm_.reset();
    // A window may have opened the program's own data module (owned by the application).
    delete TkelDataModule::instance();
}

void KelTest::TearDown() {
    resetDataModule();
    // The services are members of this fixture, so the pointers to them must not outlive it.
    ui::setMessages(nullptr);
    ui::setFileDialogs(nullptr);
    ui::setProgress(nullptr);
    clock::set({});
    globals() = GlobalValues{};
    qunsetenv("VERIDAN_HOME");
    dir_.reset();
}

QString KelTest::home() const {
    return QDir(dir_->path()).absolutePath() + QLatin1Char('/');
}

// Opening late lets a test put files in the folder first. A reference from here is dead after
// resetDataModule().
TkelDataModule& KelTest::dm() {
    if (!dm_)
        dm_ = std::make_unique<TkelDataModule>(home());
    return *dm_;
}

void KelTest::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // A failed assertion leaves only this helper; the calling test continues.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace kel::test
