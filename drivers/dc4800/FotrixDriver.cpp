#include "drivers/dc4800/FotrixDriver.h"

#include "drivers/common/DriverBitmap.h"
#include "drivers/dc4800/FotrixServer.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringEncoder>

#include <array>
#include <cstdlib>

namespace fotrix {

using namespace server;

namespace {

struct Driver {
    QString lastError;
    QByteArray lastErrorGbk;
    std::shared_ptr<Root> cameraServer;
};

Driver& d() {
    static Driver driver;
    return driver;
}

// A settings field of "DCam4800.CFG": where it lies and the slots of its property. Field 11
// is a pair (two values, one call).
struct Field {
    int number;
    int offset;
    int get; // 0: reserved, always written as 0
    int put;
    bool pair;
    std::int32_t withoutFile;
};
constexpr std::array<Field, 15> kFields{{
    {1, 0, 0, 0, false, 0},
    {2, 4, 7, 8, false, 1},
    {3, 8, 107, 108, false, 1},
    {4, 12, 9, 10, false, 1},
    {5, 16, 111, 112, false, 1},
    {6, 20, 13, 14, false, 0},
    {7, 24, 59, 60, false, 0},
    {8, 28, 19, 20, false, 1},
    {9, 32, 27, 28, false, 1},
    {10, 36, 0, 0, false, 0},
    {11, 40, 73, 74, true, 1080}, // second value 720
    {12, 48, 71, 72, false, 1001},
    {13, 52, 23, 24, false, 0}, // without the file: the camera's current value
    {14, 56, 0, 0, false, 0},
    {15, 60, 47, 48, false, 50},
}};

// The 64 bytes of the file as 16 little-endian values (field 11 takes two).
using Record = std::array<std::int32_t, kSettingsFileSize / 4>;

std::int32_t& at(Record& r, const Field& f, int second = 0) {
    return r[std::size_t(f.offset / 4 + second)];
}

const Field& field(int number) {
    return kFields[std::size_t(number - 1)];
}

bool fail(const QString& text) {
    d().lastError = text;
    return false;
}

// The cameras of the server: the last one taken and its model number.
struct Enumerated {
    std::shared_ptr<Camera> camera;
    std::int32_t model = 0;
    std::int32_t count = 0;
};

HRESULT enumerate(Root& root, Enumerated* out) {
    std::shared_ptr<CameraList> list;
    if (HRESULT hr = root.GetCameras(&list); failed(hr) || !list)
        return failed(hr) ? hr : E_POINTER;
    std::shared_ptr<CameraEnumerator> items;
    if (HRESULT hr = list->GetEnumerator(&items); failed(hr) || !items)
        return failed(hr) ? hr : E_POINTER;
    if (HRESULT hr = items->Reset(); failed(hr))
        return hr;
    std::int32_t taken = 0;
    for (;;) {
        // The count is read again for every camera: the list may change while it is walked.
        if (HRESULT hr = list->GetCount(&out->count); failed(hr))
            return hr;
        if (taken >= out->count)
            break;
        std::shared_ptr<Camera> camera;
        const HRESULT hr = items->Next(&camera);
        if (failed(hr))
            return hr;
        if (hr != S_OK) // the list ended before its count: what was taken is what there is
            break;
        if (!camera)
            return E_NOINTERFACE;
        if (HRESULT m = camera->GetModelNumber(&out->model); failed(m))
            return m;
        out->camera = std::move(camera);
        ++taken;
    }
    return S_OK;
}

QString hresultText(const char* what, HRESULT hr) {
    return QStringLiteral("%1 (0x%2)")
        .arg(QString::fromLatin1(what), QString::number(quint32(hr), 16).toUpper());
}

// The file header of "Fullimg.bmp" for the bitmap: pixel offset = header size + 14 (a colour
// table is not counted), file size = pixel offset + row size x height. False when the bitmap
// is too short to have a header.
bool fileHeaderOf(const QByteArray& dib, QByteArray* header) {
    if (dib.size() < 16)
        return false;
    const char* b = dib.constData();
    const std::uint32_t headerSize = drivers::getLe32(b);
    if (headerSize < 16 || headerSize > std::uint32_t(dib.size()))
        return false;
    const std::int64_t width = std::int32_t(drivers::getLe32(b + 4));
    // A top-down bitmap gives its height negative; its rows are as many all the same.
    const std::int64_t height = std::llabs(std::int32_t(drivers::getLe32(b + 8)));
    const std::int64_t bits = drivers::getLe16(b + 14);
    const std::int64_t rowSize = ((bits * width + 31) / 32) * 4;
    const std::int64_t pixelOffset = std::int64_t(headerSize) + 14;
    const std::int64_t fileSize = pixelOffset + rowSize * height;
    *header = drivers::bmpFileHeader(std::uint32_t(fileSize), std::uint32_t(pixelOffset));
    return true;
}

} // namespace

QString dibMimeType() {
    return QStringLiteral("application/x-qt-windows-mime;value=\"DeviceIndependentBitmap\"");
}

QString lastError() {
    return d().lastError;
}
void setLastError(const QString& text) {
    d().lastError = text;
}
bool serverHeld() {
    return bool(d().cameraServer);
}

bool DC4800Open() {
    Driver& s = d();
    s.cameraServer.reset();
    if (failed(createRoot(kClsidRoot, kIidRoot, CLSCTX_SERVER_ANY, &s.cameraServer)) ||
        !s.cameraServer) {
        s.cameraServer.reset();
        return fail(QStringLiteral("OpenErr"));
    }
    return true;
}

bool DC4800Close() {
    d().cameraServer.reset();
    return true;
}

bool DC4800Save() {
    Driver& s = d();
    if (!s.cameraServer)
        return fail(QStringLiteral("Please Open Camera First"));
    Enumerated cams;
    if (HRESULT hr = enumerate(*s.cameraServer, &cams); failed(hr))
        return fail(hresultText("Camera List Error", hr));
    if (!cams.camera)
        return fail(QStringLiteral("Please Open Camera DC4800"));
    std::shared_ptr<CameraSettings> settings;
    if (HRESULT hr = cams.camera->GetSettings(&settings); failed(hr) || !settings)
        return fail(hresultText("Camera Settings Error", failed(hr) ? hr : E_POINTER));
    if (cams.model != kModelDC4800)
        return fail(QStringLiteral("Please use Kodak DC4800 Camera"));
    Record r{};
    for (const Field& f : kFields) {
        if (!f.get)
            continue;
        const HRESULT hr = f.pair ? settings->getPair(f.get, &at(r, f), &at(r, f, 1))
                                  : settings->get(f.get, &at(r, f));
        if (failed(hr))
            return fail(hresultText("Camera Settings Error", hr));
    }
    QByteArray bytes(kSettingsFileSize, '\0');
    for (std::size_t i = 0; i < r.size(); ++i)
        drivers::putLe32(bytes.data() + 4 * i, std::uint32_t(r[i]));
    QFile file(QString::fromLatin1(kSettingsFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        return fail(QStringLiteral("File DCamera.CFG can't opened!"));
    return true;
}

bool DC4800Cap() {
    Driver& s = d();
    if (!s.cameraServer)
        return fail(QStringLiteral("Please Open Camera First"));
    Enumerated cams;
    if (HRESULT hr = enumerate(*s.cameraServer, &cams); failed(hr))
        return fail(hresultText("Camera List Error", hr));
    if (cams.count == 0 || !cams.camera)
        return fail(QStringLiteral("Please Open Camera DC4800"));
    std::shared_ptr<CameraSettings> settings;
    if (HRESULT hr = cams.camera->GetSettings(&settings); failed(hr) || !settings)
        return fail(hresultText("Camera Settings Error", failed(hr) ? hr : E_POINTER));

    // The stored settings, or the ones of a camera without a settings file.
    Record r{};
    for (const Field& f : kFields)
        at(r, f) = f.withoutFile;
    at(r, field(11), 1) = 720;
    QFile stored(QString::fromLatin1(kSettingsFile));
    if (stored.open(QIODevice::ReadOnly)) {
        // A shorter file gives what it holds; the rest keeps the values above.
        const QByteArray bytes = stored.read(kSettingsFileSize);
        for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
            r[std::size_t(i / 4)] = std::int32_t(drivers::getLe32(bytes.constData() + i));
    } else {
        if (cams.model != kModelDC4800)
            return fail(QStringLiteral("Please use Kodak DC4800 Camera"));
        if (HRESULT hr = settings->get(field(13).get, &at(r, field(13))); failed(hr))
            return fail(hresultText("Camera Settings Error", hr));
    }
    // What every shot needs, whatever was stored.
    at(r, field(3)) = 1;
    at(r, field(4)) = 1;
    at(r, field(7)) = 0;
    at(r, field(11)) = 1080;
    at(r, field(11), 1) = 720;
    at(r, field(12)) = 1001;
    for (int number : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15}) {
        const Field& f = field(number);
        const HRESULT hr = f.pair ? settings->putPair(f.put, at(r, f), at(r, f, 1))
                                  : settings->put(f.put, at(r, f));
        if (failed(hr))
            return fail(hresultText("Camera Settings Error", hr));
    }

    QString shotPath;
    std::shared_ptr<Picture> picture;
    std::shared_ptr<DataObject> data;
    if (failed(cams.camera->TakePicture(&shotPath)) ||
        failed(s.cameraServer->GetPicture(shotPath, &picture)) || !picture ||
        failed(picture->GetDataObject(&data)) || !data)
        return fail(QStringLiteral("Error taking picture"));

    QByteArray global;
    if (failed(data->GetData(CF_DIB, DVASPECT_CONTENT, LINDEX_ALL, TYMED_HGLOBAL, &global)) ||
        global.isEmpty())
        return fail(QStringLiteral("Get Data Error"));
    data.reset();
    picture.reset();

    // The clipboard: only a GUI application has one.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QClipboard* clipboard = app ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return fail(QStringLiteral("Set Data Error"));
    clipboard->clear();
    auto* mime = new QMimeData;
    mime->setData(dibMimeType(), global);
    clipboard->setMimeData(mime); // the clipboard owns it from here on
    const QMimeData* held = clipboard->mimeData();
    if (!held || !held->hasFormat(dibMimeType()))
        return fail(QStringLiteral("Image Type Error"));
    const QByteArray dib = held->data(dibMimeType());
    QByteArray header;
    if (!fileHeaderOf(dib, &header))
        return fail(QStringLiteral("Image Type Error"));
    QFile bmp(QString::fromLatin1(kBmpFile));
    if (!bmp.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        bmp.write(header) != header.size() || bmp.write(dib) != dib.size() || !bmp.flush())
        return fail(QStringLiteral("File FullImg.BMP can't opened!"));
    bmp.close();

    if (!QFile::remove(shotPath))
        return fail(QStringLiteral("File %1 Delete Error").arg(shotPath));
    return true;
}

const char* DC4800Err() {
    static QStringEncoder gbk("GBK");
    d().lastErrorGbk = gbk.encode(d().lastError);
    return d().lastErrorGbk.constData();
}

} // namespace fotrix
