#pragma once
// TCapOpe: the one way Kel talks to a camera. It reads CapCfg.ini, loads the driver library
// it names together with the portrait library, and turns every call into one result text:
// "成功" or the text of the failure. The flags and the loaded libraries are process-wide;
// one loader lives as long as the capture window that created it. Every call into a library is
// made with the program folder current, where the drivers keep their settings and pictures.

#include "capture/DriverContract.h"

#include <QString>

#include <cstdint>

namespace kel {

// The result text of a successful operation; any other text (the empty one too) is a failure.
inline const QString kCapSuccess = QStringLiteral("成功");

// The loader's process-wide state.
struct CapState {
    std::uint8_t CapIndex = 0; // 1 Canon, 2 DC290, 3 DC4800, anything else no driver
    QString CapCfgFile;        // read with CapIndex and kept
    bool CamOpened = false;
    bool PreviewOn = false;
    QString CutFile; // the portrait working file of the next crop

    void* hSnaplet = nullptr;
    void* hPictal = nullptr;
    void* hFotrix = nullptr;
    void* hPortrait = nullptr;
    QString portraitLoadError; // why the portrait library did not load

    DriverCallFn open = nullptr;
    DriverCallFn cap = nullptr;
    DriverCallFn close = nullptr;
    DriverCallFn save = nullptr;
    DriverErrFn err = nullptr;
    DriverViewFn view = nullptr; // the Canon driver only
    PortraitFn getPortrait = nullptr;
    PortraitFn manualSelect = nullptr;
    PortraitErrFn selectErr = nullptr;
};

CapState& capState();

class TCapOpe {
public:
    // Clears CamOpened and PreviewOn, reads CapCfg.ini and loads the libraries. A portrait
    // library that does not load is reported once here, in the error box with its load error;
    // the camera functions stay usable.
    TCapOpe();
    // CloseCamera (its result unused), then frees the libraries.
    ~TCapOpe();
    TCapOpe(const TCapOpe&) = delete;
    TCapOpe& operator=(const TCapOpe&) = delete;

    QString OpenCamera();
    QString Capture(); // program folder made current, the driver's Cap, then AutoCut
    QString CloseCamera();
    QString AdjustSettings();
    // The Canon live preview into window (the QWidget it paints into): 0 starts, -1 stops.
    QString TogglePreview(void* window);
    QString AutoCut();
    QString ManualCut();

private:
    QString driverCall(DriverCallFn fn, const char* exportName, bool clearsOpened);
    QString cropCall(PortraitFn fn, const char* exportName);
    QString driverError() const;
};

// Where a library of the contract is looked for: the executable's folder, the program folder,
// then the library path. Returns the handle or nullptr with *error set.
void* LoadCaptureLibrary(const char* fileName, QString* error);

} // namespace kel
