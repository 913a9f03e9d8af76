#pragma once
// The DC4800 camera server the driver is written against: the vendor's automation objects
// (root, camera list, enumerator, camera, settings, picture, data object) as a small layer of
// our own. Methods keep the vendor's slot numbers (0 = QueryInterface, 7 = the first method
// after the seven standard ones) in their names' comments and constants; the settings object
// is reached by the slot numbers of its properties' get and put methods. Objects are shared:
// dropping the last pointer releases one. Behind the layer sit two servers: real DC4800
// cameras through libgphoto2, and a simulated camera for tests and demonstrations; which one
// the next open creates is chosen by CapCfg.ini [DC4800] Camera (see createRoot): "simulated",
// "none" (no server installed), anything else libgphoto2.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace fotrix::server {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064u);
inline bool failed(HRESULT hr) {
    return hr < 0;
}

// The server's identifiers.
inline constexpr const char* kClsidRoot = "{FB803D0D-EC2B-11D2-A4B8-00104BCAB4AB}";
inline constexpr const char* kIidRoot = "{FB803D0C-EC2B-11D2-A4B8-00104BCAB4AB}";
inline constexpr const char* kIidCameraList = "{FB803D0F-EC2B-11D2-A4B8-00104BCAB4AB}";
inline constexpr const char* kIidCamera = "{D930B1A0-EC33-11D2-A4B8-00104BCAB4AB}";
inline constexpr const char* kIidCameraSettings = "{32F259A0-F0C6-11D2-A4B8-00104BCAB4AB}";

// Server contexts: in-process server, in-process handler, local server.
inline constexpr std::uint32_t CLSCTX_SERVER_ANY = 0x1 | 0x2 | 0x4;

// The data-transfer request for a picture: a device-independent bitmap, content aspect, all
// pages, in global memory.
inline constexpr std::uint32_t CF_DIB = 8;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;
inline constexpr std::int32_t LINDEX_ALL = -1;
inline constexpr std::uint32_t TYMED_HGLOBAL = 1;

// The model number of a DC4800.
inline constexpr std::int32_t kModelDC4800 = 6;

// The shooting properties of CameraSettings; get and put by slot number. Slot 73/74 carries a
// pair of values.
class CameraSettings {
public:
    virtual ~CameraSettings() = default;
    virtual HRESULT get(int slot, std::int32_t* value) = 0;
    virtual HRESULT put(int slot, std::int32_t value) = 0;
    virtual HRESULT getPair(int slot, std::int32_t* first, std::int32_t* second) = 0;
    virtual HRESULT putPair(int slot, std::int32_t first, std::int32_t second) = 0;
};

class Camera {
public:
    virtual ~Camera() = default;
    virtual HRESULT GetSettings(std::shared_ptr<CameraSettings>* settings) = 0; // slot 17
    // Takes a picture; gives the path of the new picture file (a file on this computer that
    // the caller removes when done with it).
    virtual HRESULT TakePicture(QString* path) = 0;          // slot 56
    virtual HRESULT GetModelNumber(std::int32_t* model) = 0; // slot 58
};

// The standard enumerator of variants; each variant's object answers the camera interface
// (nullptr: it does not).
class CameraEnumerator {
public:
    virtual ~CameraEnumerator() = default;
    virtual HRESULT Reset() = 0;
    // S_OK with the next item, S_FALSE when there is none.
    virtual HRESULT Next(std::shared_ptr<Camera>* item) = 0;
};

class CameraList {
public:
    virtual ~CameraList() = default;
    virtual HRESULT GetCount(std::int32_t* count) = 0;                                // slot 7
    virtual HRESULT GetEnumerator(std::shared_ptr<CameraEnumerator>* enumerator) = 0; // slot 9
};

class DataObject {
public:
    virtual ~DataObject() = default;
    // The data in global memory: here the bytes of the bitmap (header, colour table, pixels).
    virtual HRESULT GetData(std::uint32_t format, std::uint32_t aspect, std::int32_t lindex,
                            std::uint32_t tymed, QByteArray* global) = 0;
};

class Picture {
public:
    virtual ~Picture() = default;
    virtual HRESULT GetDataObject(std::shared_ptr<DataObject>* data) = 0; // slot 10
};

class Root {
public:
    virtual ~Root() = default;
    virtual HRESULT GetCameras(std::shared_ptr<CameraList>* list) = 0; // slot 7
    virtual HRESULT GetPicture(const QString& path, std::shared_ptr<Picture>* picture) = 0; // 8
};

// Creates the root object of the class and interface given, in any server context.
HRESULT createRoot(const char* clsid, const char* iid, std::uint32_t context,
                   std::shared_ptr<Root>* root);
// Puts a root in place for the following creations (nullptr: back to CapCfg.ini).
void setRootForTesting(std::shared_ptr<Root> root);

} // namespace fotrix::server
