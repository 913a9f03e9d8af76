/*
 * Plays the camera server from memory. One SimulatedServer holds the state: property values,
 * picture, planned failures and call records. The list, enumerator, camera, settings, picture and
 * data objects are thin handles that share ownership of it, so the server and its shot folder last
 * as long as any handle. Interface calls pass through enter, which records them and may return a
 * planned failure before anything is changed. A shot writes the picture to a file, and GetPicture
 * reads that file back and converts it at once.
 */
#include "drivers/dc4800/SimulatedServer.h"
#include "drivers/common/DriverSettings.h"

#include "drivers/common/DriverBitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryFile>

#include <cstring>

namespace fotrix::server {

namespace {

// A handle on the server's value table, which follows the get slot numbering: a put stores one
// slot lower, and the second value of a pair lies 1000 higher. Values therefore survive the handle
// and show up in later ones.
class SimSettings : public CameraSettings {
public:
    explicit SimSettings(std::shared_ptr<SimulatedServer> s) : s_(std::move(s)) {}
    HRESULT get(int slot, std::int32_t* value) override {
        // Any non-zero result of enter ends the call, so a planned positive code such as S_FALSE
        // stops it as well.
        if (HRESULT hr = s_->enter(QStringLiteral("get%1").arg(slot)))
            return hr;
        if (!value)
            return E_POINTER;
        *value = s_->value(slot);
        return S_OK;
    }
    HRESULT put(int slot, std::int32_t value) override {
        if (HRESULT hr = s_->enter(QStringLiteral("put%1").arg(slot),
                                   QStringLiteral("put %1 %2").arg(slot).arg(value)))
            return hr;
        // Reached only when no failure was planned: a put 108 that fails leaves entry 107 as it
        // was, though the attempt is in the records.
        s_->store(slot - 1, value);
        return S_OK;
    }
    HRESULT getPair(int slot, std::int32_t* first, std::int32_t* second) override {
        if (HRESULT hr = s_->enter(QStringLiteral("getPair%1").arg(slot)))
            return hr;
        if (!first || !second)
            return E_POINTER;
        *first = s_->value(slot);
        *second = s_->value(slot + 1000);
        return S_OK;
    }
    HRESULT putPair(int slot, std::int32_t first, std::int32_t second) override {
        if (HRESULT hr =
                s_->enter(QStringLiteral("putPair%1").arg(slot),
                          QStringLiteral("putPair %1 %2 %3").arg(slot).arg(first).arg(second)))
            return hr;
        s_->store(slot - 1, first);
        s_->store(slot - 1 + 1000, second);
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedServer> s_;
};

class SimCamera : public Camera {
public:
    explicit SimCamera(std::shared_ptr<SimulatedServer> s) : s_(std::move(s)) {}
    HRESULT GetSettings(std::shared_ptr<CameraSettings>* settings) override {
        if (HRESULT hr = s_->enter(QStringLiteral("GetSettings")))
            return hr;
        *settings = std::make_shared<SimSettings>(s_);
        return S_OK;
    }
    HRESULT TakePicture(QString* path) override { return s_->takePicture(path); }
    HRESULT GetModelNumber(std::int32_t* model) override {
        if (HRESULT hr = s_->enter(QStringLiteral("GetModelNumber")))
            return hr;
        *model = s_->model();
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedServer> s_;
};

// Counts positions instead of holding cameras. With a count of 2, two calls of Next give handles
// on the same server and the third gives S_FALSE.
class SimEnumerator : public CameraEnumerator {
public:
    explicit SimEnumerator(std::shared_ptr<SimulatedServer> s) : s_(std::move(s)) {}
    HRESULT Reset() override {
        if (HRESULT hr = s_->enter(QStringLiteral("Reset")))
            return hr;
        next_ = 0;
        return S_OK;
    }
    HRESULT Next(std::shared_ptr<Camera>* item) override {
        if (HRESULT hr = s_->enter(QStringLiteral("Next")))
            return hr;
        if (next_ >= s_->cameraCount())
            return S_FALSE;
        ++next_;
        *item = std::make_shared<SimCamera>(s_);
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedServer> s_;
    int next_ = 0;
};

class SimList : public CameraList {
public:
    explicit SimList(std::shared_ptr<SimulatedServer> s) : s_(std::move(s)) {}
    HRESULT GetCount(std::int32_t* count) override {
        if (HRESULT hr = s_->enter(QStringLiteral("GetCount")))
            return hr;
        *count = s_->cameraCount();
        return S_OK;
    }
    HRESULT GetEnumerator(std::shared_ptr<CameraEnumerator>* enumerator) override {
        if (HRESULT hr = s_->enter(QStringLiteral("GetEnumerator")))
            return hr;
        *enumerator = std::make_shared<SimEnumerator>(s_);
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedServer> s_;
};

class SimData : public DataObject {
public:
    SimData(std::shared_ptr<SimulatedServer> s, QByteArray bitmap)
        : s_(std::move(s)), bitmap_(std::move(bitmap)) {}
    HRESULT GetData(std::uint32_t format, std::uint32_t aspect, std::int32_t lindex,
                    std::uint32_t tymed, QByteArray* global) override {
        if (HRESULT hr = s_->enter(QStringLiteral("GetData")))
            return hr;
        // An empty bitmap, left by a picture that could not be decoded, is answered like an
        // unsupported format.
        if (format != CF_DIB || aspect != DVASPECT_CONTENT || lindex != LINDEX_ALL ||
            tymed != TYMED_HGLOBAL || bitmap_.isEmpty())
            return DV_E_FORMATETC;
        *global = bitmap_;
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedServer> s_;
    QByteArray bitmap_;
};

class SimPicture : public Picture {
public:
    SimPicture(std::shared_ptr<SimulatedServer> s, QByteArray bitmap)
        : s_(std::move(s)), bitmap_(std::move(bitmap)) {}
    HRESULT GetDataObject(std::shared_ptr<DataObject>* data) override {
        if (HRESULT hr = s_->enter(QStringLiteral("GetDataObject")))
            return hr;
        // The call still succeeds here, so the caller must check the pointer as well as the
        // result.
        if (s_->noDataObject())
            data->reset();
        else
            *data = std::make_shared<SimData>(s_, bitmap_);
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedServer> s_;
    QByteArray bitmap_;
};

} // namespace

// Gives the header, colour table and pixels without a file header, as CF_DIB expects. Any depth
// other than 8 takes the path through the BMP file image.
QByteArray deviceIndependentBitmap(const QByteArray& jpeg, int bitsPerPixel) {
    QImage image;
    if (!image.loadFromData(jpeg) || image.isNull())
        return {};
    // A BMP file begins with a 14-byte file header; what follows it is the device-independent
    // bitmap.
    if (bitsPerPixel != 8)
        return drivers::bmpFileImage(image).mid(14);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // Rows are padded to a multiple of four bytes: a width of 5 gives (5 + 3) & ~3 = 8, a width of
    // 8 stays 8.
    const qsizetype stride = (qsizetype(width) + 3) & ~qsizetype(3);
    // 40 bytes of header, 256 colour entries of 4 bytes, then the pixels from offset 1064. The
    // zero fill supplies the header fields not set below, the fourth byte of the colour entries
    // and the row padding.
    QByteArray dib(40 + 1024 + stride * height, '\0');
    char* h = dib.data();
    drivers::putLe32(h, 40);
    drivers::putLe32(h + 4, quint32(width));
    drivers::putLe32(h + 8, quint32(height));
    drivers::putLe16(h + 12, 1);
    drivers::putLe16(h + 14, 8);
    drivers::putLe32(h + 20, quint32(stride * height));
    drivers::putLe32(h + 32, 256); // colours used: the table follows the header
    for (int i = 0; i < 256; ++i) {
        char* entry = h + 40 + 4 * i;
        entry[0] = entry[1] = entry[2] = char(i);
    }
    // A positive height means the bottom row is stored first. With a height of 3 and a stride of
    // 8, image row 0 goes to offset 1064 + 16 and row 2 to 1064. Just width bytes are copied,
    // since the source may pad its rows differently.
    for (int y = 0; y < height; ++y)
        std::memcpy(h + 40 + 1024 + stride * (height - 1 - y), grey.constScanLine(y),
                    size_t(width));
    return dib;
}

SimulatedServer::SimulatedServer() : picture_(drivers::simulatedPortrait()) {
    // The camera's current shooting settings, by get slot (the pair's second value at +1000).
    values_ = {{7, 3},  {107, 2},   {9, 2},       {111, 4},   {13, 1}, {59, 1}, {19, 2},
               {27, 3}, {73, 1600}, {1073, 1200}, {71, 1002}, {23, 7}, {47, 70}};
}

// Changes only what the settings give in usable form; a missing or unreadable entry leaves the
// present value. Planned failures are added to those already there.
void SimulatedServer::configure(const QString& capCfgPath) {
    const QString section = QStringLiteral("DC4800");
    auto setting = [&](const char* key) {
        return drivers::cameraSetting(capCfgPath, section, QString::fromLatin1(key));
    };
    if (QByteArray picture = drivers::simulatedPicture(capCfgPath, section); !picture.isEmpty())
        picture_ = std::move(picture);
    bool ok = false;
    const int count = setting("Cameras").toInt(&ok);
    // 0 is accepted and gives an empty list; a negative count or one above 16 is ignored.
    if (ok && count >= 0 && count <= 16)
        cameras_ = count;
    const int model = setting("Model").toInt(&ok);
    if (ok)
        model_ = model;
    if (setting("BitsPerPixel") == QLatin1String("8"))
        bitsPerPixel_ = 8;
    for (const drivers::PlannedFailure& f : drivers::plannedFailures(capCfgPath, section)) {
        bool codeOk = false;
        // Read as unsigned, with base 0 so that a 0x prefix works: 0x80004005 does not fit a
        // signed 32-bit number, and the cast turns it into the negative result that failed()
        // recognises.
        const HRESULT code = HRESULT(f.code.toUInt(&codeOk, 0));
        if (codeOk)
            failCall(f.call, code, f.nth);
    }
}

void SimulatedServer::failCall(const QString& method, HRESULT code, int nth) {
    failures_[method].push_back(Failure{nth, code});
}

// An unknown slot reads as 0 and, the lookup being const, adds no entry.
std::int32_t SimulatedServer::value(int getSlot) const {
    const auto it = values_.find(getSlot);
    return it == values_.end() ? 0 : it->second;
}

QByteArray SimulatedServer::bitmap() const {
    return deviceIndependentBitmap(picture_, bitsPerPixel_);
}

// The gate in front of the simulated calls. The method is recorded before failures are looked up,
// so the records include calls that were made to fail.
HRESULT SimulatedServer::enter(const QString& method, const QString& logged) {
    methods_ << method;
    if (!logged.isEmpty())
        calls_ << logged;
    // Counted from 1 for each method name, slot included. With put108#2 planned, the first put 108
    // passes, the second fails and the third passes again.
    const int n = ++counts_[method];
    const auto it = failures_.find(method);
    // The first matching entry wins, so an every-time failure hides those added after it for the
    // same method.
    if (it != failures_.end())
        for (const Failure& f : it->second)
            if (f.nth == 0 || f.nth == n)
                return f.code;
    return S_OK;
}

// shared_from_this needs the server to be owned by a shared_ptr, as createRoot makes it; one on
// the stack would throw here.
HRESULT SimulatedServer::GetCameras(std::shared_ptr<CameraList>* list) {
    if (HRESULT hr = enter(QStringLiteral("GetCameras")))
        return hr;
    *list = std::make_shared<SimList>(shared_from_this());
    return S_OK;
}

HRESULT SimulatedServer::takePicture(QString* path) {
    if (HRESULT hr = enter(QStringLiteral("TakePicture"), QStringLiteral("TakePicture")))
        return hr;
    *path = shotFolder_.write(picture_);
    if (path->isEmpty())
        return E_FAIL;
    // Noted only after the file was written, so a failed shot appears in the call records but not
    // among the shots.
    shots_ << *path;
    return S_OK;
}

HRESULT SimulatedServer::GetPicture(const QString& path, std::shared_ptr<Picture>* picture) {
    if (HRESULT hr = enter(QStringLiteral("GetPicture")))
        return hr;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024 * 1024)
        return E_FAIL;
    const QByteArray jpeg = f.readAll();
    // Closed before the removal below, as Windows does not delete a file that is held open this
    // way.
    f.close();
    if (shotVanishes_)
        QFile::remove(path);
    *picture = std::make_shared<SimPicture>(shared_from_this(),
                                            deviceIndependentBitmap(jpeg, bitsPerPixel_));
    return S_OK;
}

} // namespace fotrix::server
