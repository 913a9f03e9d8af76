/*
 * Carries out the server interfaces over libgphoto2. The root detects cameras and hands out a
 * list, its enumerators and the camera objects, which share the root's context, shot folder and
 * per-camera settings by shared pointer, so a camera stays usable after the root is dropped. A
 * shot opens the device, captures, downloads and releases it again within one call, leaving a file
 * path. That path goes back to the root, which loads the bytes into a picture, and its data object
 * decodes them when the bitmap is asked for.
 */
#include "drivers/dc4800/GphotoServer.h"

#include "drivers/common/GphotoDevice.h"
#include "drivers/dc4800/ShotFolder.h"
#include "drivers/dc4800/SimulatedServer.h"

#include <QDir>
#include <QFile>

#include <gphoto2/gphoto2.h>

#include <map>
#include <vector>

namespace fotrix::server {

namespace {

constexpr const char* kDC4800Model = "Kodak DC4800";

// Owns one libgphoto2 context and gives up its reference when the last holder goes. The context
// can be null if it could not be created; GetCameras refuses then, so no camera object is made
// with a null one.
struct Context {
    GPContext* context = gp_context_new();
    ~Context() {
        if (context)
            gp_context_unref(context);
    }
};

// Remembers property values in a map keyed by get slot. A put slot is one above its get slot, and
// the second value of a pair sits 1000 above the first.
class GpSettings : public CameraSettings {
public:
    // A slot that was never put and has no starting value reads as 0, because the map lookup
    // creates the entry.
    HRESULT get(int slot, std::int32_t* value) override {
        if (!value)
            return E_POINTER;
        *value = values_[slot];
        return S_OK;
    }
    // Stores under the get slot: put 8 with value 3 writes entry 7, which get 7 then returns.
    HRESULT put(int slot, std::int32_t value) override {
        values_[slot - 1] = value;
        return S_OK;
    }
    HRESULT getPair(int slot, std::int32_t* first, std::int32_t* second) override {
        if (!first || !second)
            return E_POINTER;
        *first = values_[slot];
        *second = values_[slot + 1000];
        return S_OK;
    }
    // putPair 74 with 1080 and 720 writes entries 73 and 1073, the two that getPair 73 reads.
    HRESULT putPair(int slot, std::int32_t first, std::int32_t second) override {
        values_[slot - 1] = first;
        values_[slot - 1 + 1000] = second;
        return S_OK;
    }

private:
    // Until something is put: the values the driver uses when it has no settings file.
    std::map<int, std::int32_t> values_{{7, 1},     {107, 1}, {9, 1},  {111, 1},   {13, 0},
                                        {59, 0},    {19, 1},  {27, 1}, {73, 1080}, {1073, 720},
                                        {71, 1001}, {23, 0},  {47, 50}};
};

class GpCamera : public Camera {
public:
    GpCamera(std::shared_ptr<Context> context, drivers::GphotoDevice device,
             std::shared_ptr<GpSettings> settings, std::shared_ptr<ShotFolder> shots)
        : context_(std::move(context)), device_(std::move(device)), settings_(std::move(settings)),
          shots_(std::move(shots)) {}

    HRESULT GetSettings(std::shared_ptr<CameraSettings>* settings) override {
        *settings = settings_;
        return S_OK;
    }
    // Other models detected by gphoto2 are listed too and report 0, so the caller has to compare
    // the number before using a camera.
    HRESULT GetModelNumber(std::int32_t* model) override {
        *model = device_.model == kDC4800Model ? kModelDC4800 : 0;
        return S_OK;
    }
    // Holds the device just for the length of the shot. Errors are negative gphoto2 codes carried
    // in rc, so that every path after a successful open reaches the release below.
    HRESULT TakePicture(QString* path) override {
        GPContext* c = context_->context;
        ::Camera* camera = nullptr;
        if (drivers::gphotoOpen(c, device_.model, device_.port, &camera) < GP_OK)
            return E_FAIL;
        CameraFilePath shot;
        shot.folder[0] = shot.name[0] = '\0';
        QByteArray jpeg;
        int rc = gp_camera_capture(camera, GP_CAPTURE_IMAGE, &shot, c);
        if (rc >= GP_OK)
            rc = drivers::gphotoDownload(c, camera, shot.folder, shot.name, &jpeg);
        // Deleted from the card only once the download has succeeded, so a failed transfer does
        // not lose the picture. The result of the deletion is ignored, since the picture is
        // already in memory.
        if (rc >= GP_OK)
            gp_camera_file_delete(camera, shot.folder, shot.name, c);
        gp_camera_exit(camera, c);
        gp_camera_unref(camera);
        // Tested after the release, so a failed capture or download does not leave the camera
        // open.
        if (rc < GP_OK)
            return E_FAIL;
        *path = shots_->write(jpeg);
        // An empty path means the shot folder could not take the file.
        return path->isEmpty() ? E_FAIL : S_OK;
    }

private:
    std::shared_ptr<Context> context_;
    drivers::GphotoDevice device_;
    std::shared_ptr<GpSettings> settings_;
    std::shared_ptr<ShotFolder> shots_;
};

// Walks its own copy of the camera list with its own position, so two enumerators of one list do
// not disturb each other.
class GpEnumerator : public CameraEnumerator {
public:
    explicit GpEnumerator(std::vector<std::shared_ptr<Camera>> cameras)
        : cameras_(std::move(cameras)) {}
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Next(std::shared_ptr<Camera>* item) override {
        if (next_ >= cameras_.size())
            return S_FALSE;
        *item = cameras_[next_++];
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<Camera>> cameras_;
    std::size_t next_ = 0;
};

class GpList : public CameraList {
public:
    explicit GpList(std::vector<std::shared_ptr<Camera>> cameras) : cameras_(std::move(cameras)) {}
    HRESULT GetCount(std::int32_t* count) override {
        *count = std::int32_t(cameras_.size());
        return S_OK;
    }
    HRESULT GetEnumerator(std::shared_ptr<CameraEnumerator>* enumerator) override {
        *enumerator = std::make_shared<GpEnumerator>(cameras_);
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<Camera>> cameras_;
};

class GpData : public DataObject {
public:
    explicit GpData(QByteArray jpeg) : jpeg_(std::move(jpeg)) {}
    HRESULT GetData(std::uint32_t format, std::uint32_t aspect, std::int32_t lindex,
                    std::uint32_t tymed, QByteArray* global) override {
        if (format != CF_DIB || aspect != DVASPECT_CONTENT || lindex != LINDEX_ALL ||
            tymed != TYMED_HGLOBAL)
            return DV_E_FORMATETC;
        // Decoding happens here, so a file that is not a readable picture passes GetPicture and
        // GetDataObject and first fails at this point, with E_FAIL.
        const QByteArray dib = deviceIndependentBitmap(jpeg_, 24);
        if (dib.isEmpty())
            return E_FAIL;
        *global = dib;
        return S_OK;
    }

private:
    QByteArray jpeg_;
};

class GpPicture : public Picture {
public:
    explicit GpPicture(QByteArray jpeg) : jpeg_(std::move(jpeg)) {}
    HRESULT GetDataObject(std::shared_ptr<DataObject>* data) override {
        *data = std::make_shared<GpData>(jpeg_);
        return S_OK;
    }

private:
    QByteArray jpeg_;
};

class GpRoot : public Root {
public:
    HRESULT GetCameras(std::shared_ptr<CameraList>* list) override {
        if (!context_->context)
            return E_FAIL;
        std::vector<drivers::GphotoDevice> devices;
        if (drivers::gphotoDetect(context_->context, &devices) < GP_OK)
            return E_FAIL;
        std::vector<std::shared_ptr<Camera>> cameras;
        for (const drivers::GphotoDevice& d : devices) {
            // Keyed by model and port, so listing the cameras again gives the same camera the
            // settings object it had before, with the values already put.
            auto& settings = settings_[d.model + '@' + d.port];
            if (!settings)
                settings = std::make_shared<GpSettings>();
            cameras.push_back(std::make_shared<GpCamera>(context_, d, settings, shots_));
        }
        *list = std::make_shared<GpList>(std::move(cameras));
        return S_OK;
    }
    HRESULT GetPicture(const QString& path, std::shared_ptr<Picture>* picture) override {
        QFile f(path);
        // Files above 256 MiB are refused, because the whole file is read into memory.
        if (!f.open(QIODevice::ReadOnly) || f.size() > 256 * 1024 * 1024)
            return E_FAIL;
        *picture = std::make_shared<GpPicture>(f.readAll());
        return S_OK;
    }

private:
    std::shared_ptr<Context> context_ = std::make_shared<Context>();
    std::map<std::string, std::shared_ptr<GpSettings>> settings_;
    std::shared_ptr<ShotFolder> shots_ = std::make_shared<ShotFolder>();
};

} // namespace

std::shared_ptr<Root> createGphotoRoot() {
    return std::make_shared<GpRoot>();
}

} // namespace fotrix::server
