/*
 * Looks up the configured camera driver's exports and the portrait library's by name at run time,
 * and turns their one-byte answers into result texts. The pointers, handles and flags sit in the
 * single capState(), filled by the TCapOpe constructor and emptied by its destructor. Camera calls
 * without arguments go through driverCall and crops through cropCall, while the preview calls its
 * export directly. Capture takes the shot and then crops the file named in CutFile, so the caller
 * sets CutFile first.
 */
#include "capture/CapOpe.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace kel {

namespace {

struct DriverTable {
    const char* library;
    const char* open;
    const char* cap;
    const char* close;
    const char* save;
    const char* err;
    const char* view; // nullptr: the driver has no preview
};

// Returns a pointer to a static table, valid for the whole run, or nullptr for an index outside 1
// to 3. That nullptr means "no driver selected", so callers test it before they read a name.
const DriverTable* driverTable(std::uint8_t index) {
    static const DriverTable canon{capture::kSnapletLibrary,
                                   "DCCanonOpen",
                                   "DCCanonCap",
                                   "DCCanonClose",
                                   "DCCanonSave",
                                   "DCCanonErr",
                                   "DCCanonView"};
    static const DriverTable dc290{capture::kPictalLibrary,
                                   "DC290Open",
                                   "DC290Cap",
                                   "DC290Close",
                                   "DC290Save",
                                   "DC290Err",
                                   nullptr};
    static const DriverTable dc4800{capture::kFotrixLibrary,
                                    "DC4800Open",
                                    "DC4800Cap",
                                    "DC4800Close",
                                    "DC4800Save",
                                    "DC4800Err",
                                    nullptr};
    switch (index) {
    case 1:
        return &canon;
    case 2:
        return &dc290;
    case 3:
        return &dc4800;
    default:
        return nullptr;
    }
}

// Why the selected driver cannot be called: its library did not load.
QString& driverLoadError() {
    static QString text;
    return text;
}

// Gives nullptr for a missing library, a missing export or a table entry without a name, so a
// caller only has to test the pointer. The handle is tested first because dlsym on Linux takes a
// null handle as RTLD_DEFAULT and would search the whole process for the name.
template <typename Fn> Fn bind(void* handle, const char* name) {
    if (!handle || !name)
        return nullptr;
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

QString textOf(const char* gbk) {
    // Copied at once: the text belongs to the library and lives only until its next call.
    return gbk ? codec::fromGbk(QByteArray(gbk)) : QString();
}

// Takes the handle by reference and nulls it, so a second call does nothing and the next TCapOpe
// loads the library afresh.
void freeLibrary(void*& handle) {
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

} // namespace

// One state for the process, built on first use. Two loaders alive together would share it, and
// the first one destroyed would unload the libraries under the other.
CapState& capState() {
    static CapState state;
    return state;
}

void* LoadCaptureLibrary(const char* fileName, QString* error) {
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString home = AppPath();
    // Both folders end in a slash, so they compare equal when the program folder is the
    // executable's own, and the file is then not tried twice.
    if (!folders.contains(home))
        folders << home;
    const QString name = QString::fromLatin1(fileName);
    QString firstError;
    for (const QString& folder : folders) {
        const QString path = folder + name;
        if (!QFileInfo::exists(path))
            continue;
        // RTLD_NOW makes a library with unresolved symbols fail here, where the error can be
        // reported, and not in the middle of a camera call.
        if (void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        // A file that exists but does not load gives the useful reason. It is kept in preference
        // to the error of the last attempt below, which may only say that the bare name was not
        // found.
        if (firstError.isEmpty())
            firstError = QString::fromLocal8Bit(dlerror());
    }
    if (void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL))
        return handle;
    const QString last = QString::fromLocal8Bit(dlerror());
    if (error)
        *error = firstError.isEmpty() ? last : firstError;
    return nullptr;
}

TCapOpe::TCapOpe() {
    CapState& s = capState();
    s.CamOpened = false;
    s.PreviewOn = false;

    const QString ini = AppFile(QStringLiteral("CapCfg.ini"));
    const QString section = QStringLiteral("CaptureCfg");
    bool ok = false;
    const int index = ReadIniString(ini, section, QStringLiteral("CapIndex")).trimmed().toInt(&ok);
    // The cast wraps modulo 256: 257 becomes 1 and selects the first driver, -1 becomes 255 and
    // selects none. Text that is not a number gives 0, also no driver.
    s.CapIndex = static_cast<std::uint8_t>(ok ? index : 0); // kept as an 8-bit value
    s.CapCfgFile = ReadIniString(ini, section, QStringLiteral("CapCfgFile"));

    driverLoadError().clear();
    s.open = s.cap = s.close = s.save = nullptr;
    s.err = nullptr;
    s.view = nullptr;
    if (const DriverTable* t = driverTable(s.CapIndex)) {
        // A reference, so the loaded handle lands in capState(). The last branch can only mean
        // index 3, since driverTable has already turned the others away.
        void*& handle = s.CapIndex == 1 ? s.hSnaplet : s.CapIndex == 2 ? s.hPictal : s.hFotrix;
        if (!handle)
            handle = LoadCaptureLibrary(t->library, &driverLoadError());
        s.open = bind<DriverCallFn>(handle, t->open);
        s.cap = bind<DriverCallFn>(handle, t->cap);
        s.close = bind<DriverCallFn>(handle, t->close);
        s.save = bind<DriverCallFn>(handle, t->save);
        s.err = bind<DriverErrFn>(handle, t->err);
        s.view = bind<DriverViewFn>(handle, t->view);
    }

    if (!s.hPortrait) {
        s.portraitLoadError.clear();
        s.hPortrait = LoadCaptureLibrary(capture::kPortraitLibrary, &s.portraitLoadError);
        if (!s.hPortrait)
            ShowError(
                QStringLiteral("无法加载照片剪切库%1：%2")
                    .arg(QString::fromLatin1(capture::kPortraitLibrary), s.portraitLoadError));
    }
    s.getPortrait = bind<PortraitFn>(s.hPortrait, "GetPortrait");
    s.manualSelect = bind<PortraitFn>(s.hPortrait, "ManualSelect");
    s.selectErr = bind<PortraitErrFn>(s.hPortrait, "SelectErr");
}

// The order matters: closing the camera still needs the close pointer and its loaded library. The
// pointers are cleared before the libraries go, so none is left pointing into unmapped code.
TCapOpe::~TCapOpe() {
    CloseCamera();
    CapState& s = capState();
    s.open = s.cap = s.close = s.save = nullptr;
    s.err = nullptr;
    s.view = nullptr;
    s.getPortrait = s.manualSelect = nullptr;
    s.selectErr = nullptr;
    freeLibrary(s.hSnaplet);
    freeLibrary(s.hPictal);
    freeLibrary(s.hFotrix);
    freeLibrary(s.hPortrait);
}

// Precondition: a driver is selected, because the table is read without a test. Both callers
// return earlier when there is none.
QString TCapOpe::driverError() const {
    const CapState& s = capState();
    if (!s.err)
        return QStringLiteral("相机驱动库%1中没有函数%2")
            .arg(QString::fromLatin1(driverTable(s.CapIndex)->library),
                 QString::fromLatin1(driverTable(s.CapIndex)->err));
    return textOf(s.err());
}

// Runs one export without arguments; exportName serves only the message when fn is null. With
// clearsOpened a failure also lowers CamOpened, so the window asks for the camera to be opened
// again. AdjustSettings passes false, as refused settings do not mean a closed camera. CamOpened
// is never raised here: that is left to the window.
QString TCapOpe::driverCall(DriverCallFn fn, const char* exportName, bool clearsOpened) {
    CapState& s = capState();
    const DriverTable* t = driverTable(s.CapIndex);
    if (!t)
        return kCapSuccess; // no driver selected: nothing to call
    const QString library = QString::fromLatin1(t->library);
    if (!fn) {
        if (clearsOpened)
            s.CamOpened = false;
        const void* handle = s.CapIndex == 1 ? s.hSnaplet : s.CapIndex == 2 ? s.hPictal : s.hFotrix;
        if (!handle)
            return QStringLiteral("无法加载相机驱动库%1：%2").arg(library, driverLoadError());
        return QStringLiteral("相机驱动库%1中没有函数%2")
            .arg(library, QString::fromLatin1(exportName));
    }
    // The driver's files (its settings, its pictures) are named relative to the current folder:
    // they belong in the program folder, whatever folder Kel was started from.
    QDir::setCurrent(AppPath());
    if (fn())
        return kCapSuccess;
    if (clearsOpened)
        s.CamOpened = false;
    return driverError();
}

QString TCapOpe::OpenCamera() {
    const DriverTable* t = driverTable(capState().CapIndex);
    return driverCall(capState().open, t ? t->open : nullptr, true);
}

QString TCapOpe::CloseCamera() {
    const DriverTable* t = driverTable(capState().CapIndex);
    const QString result = driverCall(capState().close, t ? t->close : nullptr, true);
    capState().PreviewOn = false;
    return result;
}

QString TCapOpe::AdjustSettings() {
    const DriverTable* t = driverTable(capState().CapIndex);
    return driverCall(capState().save, t ? t->save : nullptr, false);
}

QString TCapOpe::Capture() {
    // The drivers leave their pictures in the current folder, the program folder; the crop
    // looks for them there.
    QDir::setCurrent(AppPath());
    const DriverTable* t = driverTable(capState().CapIndex);
    if (t) {
        // A failed shot ends here with the driver's text, so the crop never runs on an older
        // picture. Without a driver the shot is skipped and the crop alone decides the result.
        const QString result = driverCall(capState().cap, t->cap, true);
        if (result != kCapSuccess)
            return result;
    }
    return AutoCut();
}

QString TCapOpe::TogglePreview(void* window) {
    CapState& s = capState();
    const DriverTable* t = driverTable(s.CapIndex);
    if (!t)
        return kCapSuccess;
    if (!t->view)
        return QStringLiteral("该相机不提供预览");
    if (!s.view) {
        s.CamOpened = false;
        // Testing hSnaplet is enough, as only the table for index 1 names a view export.
        if (!s.hSnaplet)
            return QStringLiteral("无法加载相机驱动库%1：%2")
                .arg(QString::fromLatin1(t->library), driverLoadError());
        return QStringLiteral("相机驱动库%1中没有函数%2")
            .arg(QString::fromLatin1(t->library), QString::fromLatin1(t->view));
    }
    // The flag follows the request, whatever the driver answers.
    QDir::setCurrent(AppPath());
    const bool stop = s.PreviewOn;
    // With PreviewOn false the driver gets 0 and starts; with it true it gets -1 and stops.
    const bool ok = s.view(window, stop ? -1 : 0);
    s.PreviewOn = !stop;
    if (ok)
        return kCapSuccess;
    s.CamOpened = false;
    return driverError();
}

// Needs no camera driver, only the portrait library and CutFile. The library reads the picture at
// that path and the portrait ends up under the same name.
QString TCapOpe::cropCall(PortraitFn fn, const char* exportName) {
    const CapState& s = capState();
    const QString library = QString::fromLatin1(capture::kPortraitLibrary);
    if (!s.hPortrait)
        return QStringLiteral("无法加载照片剪切库%1：%2").arg(library, s.portraitLoadError);
    if (!fn)
        return QStringLiteral("照片剪切库%1中没有函数%2")
            .arg(library, QString::fromLatin1(exportName));
    QDir::setCurrent(AppPath()); // where the drivers left the full picture
    // The file system's own encoding: a GBK name could not carry a folder named outside GBK.
    const QByteArray path = QFile::encodeName(s.CutFile);
    // Height goes before width: 156, 114, then 200 kilobytes. The local path keeps its bytes alive
    // until the call returns.
    if (fn(path.constData(), capture::kPortraitHeight, capture::kPortraitWidth,
           capture::kPortraitMaxKilobytes))
        return kCapSuccess;
    if (!s.selectErr)
        return QStringLiteral("照片剪切库%1中没有函数SelectErr").arg(library);
    // A null text from the library becomes an empty string, which still differs from kCapSuccess
    // and so counts as a failure.
    return textOf(s.selectErr());
}

QString TCapOpe::AutoCut() {
    return cropCall(capState().getPortrait, "GetPortrait");
}

QString TCapOpe::ManualCut() {
    return cropCall(capState().manualSelect, "ManualSelect");
}

} // namespace kel
