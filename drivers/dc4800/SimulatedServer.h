#pragma once
// The simulated DC4800 server: a list of cameras (one DC4800 by default) that shoot the
// bundled portrait (or the picture named in the settings). It can be told to fail any method
// with a given result, every time or only its n-th time, and it records the calls that change
// something, so tests see what the driver asked for.
//
// Settings (CapCfg.ini, section DC4800, read when the driver opens the server):
//   Camera=simulated
//   Picture=<file>      the picture it shoots (relative to the program folder)
//   Cameras=<n>         how many cameras the list holds (default 1)
//   Model=<n>           their model number (default 6, the DC4800)
//   BitsPerPixel=24|8   the bitmap it delivers (8: grey levels with a colour table)
//   Fail=<method>[#n]:<code>;...   e.g. Fail=TakePicture:0x80004005 or Fail=put108#2:0x80004005

#include "drivers/dc4800/ShotFolder.h"
#include "drivers/dc4800/FotrixServer.h"

#include <QStringList>

#include <map>
#include <vector>

namespace fotrix::server {

class SimulatedServer : public Root, public std::enable_shared_from_this<SimulatedServer> {
public:
    SimulatedServer();

    void configure(const QString& capCfgPath);
    // Makes the method fail with code: every time (nth 0) or only at its nth call. Settings
    // methods are named with their slot: "get23", "put108", "putPair74".
    void failCall(const QString& method, HRESULT code, int nth = 0);
    void setCameraCount(int count) { cameras_ = count; }
    void setModel(std::int32_t model) { model_ = model; }
    void setBitsPerPixel(int bits) { bitsPerPixel_ = bits; }
    void setPicture(const QByteArray& jpeg) { picture_ = jpeg; }
    // The picture object comes without a data object.
    void setNoDataObject(bool on) { noDataObject_ = on; }
    // The camera's picture file is gone by the time the driver removes it.
    void setShotVanishes(bool on) { shotVanishes_ = on; }
    // Whether a property is read at all (field 13 without a settings file).
    void setValue(int getSlot, std::int32_t value) { values_[getSlot] = value; }
    std::int32_t value(int getSlot) const;

    // "put 8 3", "putPair 74 1080 720", "TakePicture", one entry per call, in order.
    QStringList calls() const { return calls_; }
    // Every method called, with settings slots: "GetCount", "get23", ...
    QStringList methods() const { return methods_; }
    // The picture files handed out so far.
    QStringList shots() const { return shots_; }
    // The bitmap a picture delivers.
    QByteArray bitmap() const;

    HRESULT GetCameras(std::shared_ptr<CameraList>* list) override;
    HRESULT GetPicture(const QString& path, std::shared_ptr<Picture>* picture) override;

    // Used by the server's own objects.
    HRESULT enter(const QString& method, const QString& logged = {});
    int cameraCount() const { return cameras_; }
    std::int32_t model() const { return model_; }
    bool noDataObject() const { return noDataObject_; }
    HRESULT takePicture(QString* path);
    void store(int getSlot, std::int32_t value) { values_[getSlot] = value; }

private:
    QStringList calls_, methods_, shots_;
    ShotFolder shotFolder_;
    std::map<QString, int> counts_;
    struct Failure {
        int nth;
        HRESULT code;
    };
    std::map<QString, std::vector<Failure>> failures_;
    std::map<int, std::int32_t> values_;
    QByteArray picture_;
    int cameras_ = 1;
    std::int32_t model_ = kModelDC4800;
    int bitsPerPixel_ = 24;
    bool noDataObject_ = false;
    bool shotVanishes_ = false;
};

// The bitmap of the JPEG as a device-independent bitmap of 24 bits, or of 8 bits with a
// 256-entry grey colour table; empty when the JPEG cannot be read.
QByteArray deviceIndependentBitmap(const QByteArray& jpeg, int bitsPerPixel);

} // namespace fotrix::server
