/*
 * Plays a Canon camera without hardware, answering from memory with one fixed picture and
 * remembered settings. The SDK calls first pass through enter, which logs and counts them and may
 * return a planned failure; only then are the handle and state checked. The order is that of a
 * real session: StartSDK before enumerating or opening, OpenSource before camera calls, Release
 * before GetReleasedData. configure and failCall set up the picture, the number of cameras and the
 * failures, and calls returns the log. The preview thread sends copies of the same picture until
 * stopViewfinder joins it.
 */
#include "drivers/canon/SimulatedCamera.h"
#include "drivers/common/DriverSettings.h"

#include "drivers/canon/CanonBitmap.h"
#include "drivers/common/DriverBitmap.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <chrono>
#include <cstring>

namespace canon::sdk {

namespace {
// Both handle values differ from those of GphotoCamera, so a handle from one class is refused by
// the other.
constexpr cdHSource kSource = 0x5A;
constexpr cdHEnum kEnum = 0xE1;

} // namespace

SimulatedCamera::SimulatedCamera() : picture_(drivers::simulatedPortrait()) {}

// Destroying a std::thread that is still joinable ends the program, so the preview is joined
// first.
SimulatedCamera::~SimulatedCamera() {
    stopViewfinder();
}

// Reads the "Canon" section of the given configuration and changes only what it finds usable
// there. Planned failures are added to those already present, so reading the same file twice lists
// them twice.
void SimulatedCamera::configure(const QString& capCfgPath) {
    const QString section = QStringLiteral("Canon");
    // A missing picture leaves the bundled one.
    if (QByteArray picture = drivers::simulatedPicture(capCfgPath, section); !picture.isEmpty())
        picture_ = std::move(picture);
    bool ok = false;
    const int count =
        drivers::cameraSetting(capCfgPath, section, QStringLiteral("Cameras")).toInt(&ok);
    // Zero is allowed and gives an empty enumeration. A missing, non-numeric or out-of-range value
    // leaves the number of cameras as it was.
    if (ok && count >= 0 && count <= 16)
        cameras_ = count;
    for (const drivers::PlannedFailure& f : drivers::plannedFailures(capCfgPath, section)) {
        bool codeOk = false;
        // Base 0 lets the prefix decide, so "0x81" and "129" mean the same code. An entry whose
        // code is not a number is skipped.
        const cdError code = f.code.toUInt(&codeOk, 0);
        if (codeOk)
            failCall(f.call, code, f.nth);
    }
}

// nth counts calls of that name from 1, and 0 means every call. With nth 2 the first call works,
// the second returns code and the third works again. Several failures may be planned for one call.
void SimulatedCamera::failCall(const QString& call, cdError code, int nth) {
    failures_[call].push_back(Failure{nth, code});
}

// Returns a copy made under the lock, so the caller can read it while further calls are being
// logged.
QStringList SimulatedCamera::calls() const {
    std::lock_guard lock(callsMutex_);
    return calls_;
}

// Logs the call with its arguments, such as "CDSetZoomPos 5", then looks for a failure planned for
// this occurrence. Logging comes first, so calls that fail, or that are later refused for a bad
// handle, appear and count as well. No method here resets the counts, not even FinishSDK.
cdError SimulatedCamera::enter(const QString& call, const QString& arguments) {
    std::lock_guard lock(callsMutex_);
    calls_ << (arguments.isEmpty() ? call : call + QLatin1Char(' ') + arguments);
    const int n = ++counts_[call];
    const auto it = failures_.find(call);
    if (it == failures_.end())
        return cdOK;
    // Failures are tried in the order they were added, and the first match decides the result.
    for (const Failure& f : it->second)
        if (f.nth == 0 || f.nth == n)
            return f.code;
    return cdOK;
}

cdError SimulatedCamera::needOpen(cdHSource source) const {
    return open_ && source == kSource ? cdOK : (moduleCDSDK | cdINVALID_HANDLE);
}

// As in the other calls, a planned failure returns before any state changes, so started_ stays as
// it was.
cdError SimulatedCamera::StartSDK(const cdVersionInfo* version, std::uint32_t option) {
    if (cdError e = enter(QStringLiteral("CDStartSDK")))
        return e;
    if (!version)
        return moduleCDSDK | cdINVALID_POINTER;
    started_ = true;
    return cdOK;
}

// Clears started_ only, after which EnumDeviceReset and OpenSource refuse until the next StartSDK;
// a source that is already open stays open.
cdError SimulatedCamera::FinishSDK() {
    if (cdError e = enter(QStringLiteral("CDFinishSDK")))
        return e;
    started_ = false;
    return cdOK;
}

// Starts again at the first camera; the enumeration handle is valid from here until
// EnumDeviceRelease.
cdError SimulatedCamera::EnumDeviceReset(std::uint32_t kind, cdHEnum* handle) {
    if (cdError e = enter(QStringLiteral("CDEnumDeviceReset"), QString::number(kind)))
        return e;
    if (!started_)
        return moduleCDSDK | cdINVALID_FN_CALL;
    enumerating_ = true;
    enumNext_ = 0;
    *handle = kEnum;
    return cdOK;
}

cdError SimulatedCamera::GetDeviceCount(cdHEnum handle, std::uint32_t* count) {
    if (cdError e = enter(QStringLiteral("CDGetDeviceCount")))
        return e;
    if (!enumerating_ || handle != kEnum)
        return moduleCDSDK | cdINVALID_HANDLE;
    *count = static_cast<std::uint32_t>(cameras_);
    return cdOK;
}

cdError SimulatedCamera::EnumDeviceNext(cdHEnum handle, cdSourceInfo* info) {
    if (cdError e = enter(QStringLiteral("CDEnumDeviceNext")))
        return e;
    if (!enumerating_ || handle != kEnum)
        return moduleCDSDK | cdINVALID_HANDLE;
    if (enumNext_ >= static_cast<std::uint32_t>(cameras_))
        return moduleCDSDK | cdINVALID_INDEX;
    std::memset(info, 0, sizeof *info);
    info->SurceType = 1;
    // The first camera has no number and the next ones count from 2, so enumNext_ 1 gives a name
    // ending in " 2".
    const QByteArray name =
        enumNext_ == 0 ? QByteArray("Canon PowerShot G5 (simulated)")
                       : "Canon PowerShot G5 (simulated) " + QByteArray::number(enumNext_ + 1);
    // Copying at most one byte less than the field leaves the last zero from the memset in place,
    // so a long name is cut but still terminated.
    std::strncpy(info->Name, name.constData(), sizeof info->Name - 1);
    std::strncpy(info->Model, "simulated", sizeof info->Model - 1);
    ++enumNext_;
    return cdOK;
}

cdError SimulatedCamera::EnumDeviceRelease(cdHEnum handle) {
    if (cdError e = enter(QStringLiteral("CDEnumDeviceRelease")))
        return e;
    enumerating_ = false;
    return cdOK;
}

// The log shows the camera's name, but the entries are otherwise alike: whichever is chosen, the
// same picture and settings answer. Opening again while open succeeds, where GphotoCamera reports
// a busy device.
cdError SimulatedCamera::OpenSource(const cdSourceInfo* info, cdHSource* source) {
    if (cdError e =
            enter(QStringLiteral("CDOpenSource"), info ? QString::fromUtf8(info->Name) : QString()))
        return e;
    if (!started_ || !info || !info->SurceType)
        return moduleLLSDK | cdDEVICE_NOT_FOUND;
    open_ = true;
    *source = kSource;
    return cdOK;
}

cdError SimulatedCamera::CloseSource(cdHSource source) {
    if (cdError e = enter(QStringLiteral("CDCloseSource")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    // The preview ends with the source, and forgetting the shot means that after reopening a new
    // Release is needed.
    stopViewfinder();
    open_ = false;
    released_ = false;
    return cdOK;
}

cdError SimulatedCamera::LockUI(cdHSource source) {
    if (cdError e = enter(QStringLiteral("CDLockUI")))
        return e;
    return needOpen(source);
}

cdError SimulatedCamera::UnlockUI(cdHSource source) {
    if (cdError e = enter(QStringLiteral("CDUnlockUI")))
        return e;
    return needOpen(source);
}

// The release, format and mode calls from here on change no state; they are logged and succeed
// when the source is open.
cdError SimulatedCamera::EnterReleaseControl(cdHSource source, cdReleaseEventCallback,
                                             std::uintptr_t context) {
    if (cdError e = enter(QStringLiteral("CDEnterReleaseControl")))
        return e;
    return needOpen(source);
}

cdError SimulatedCamera::ExitReleaseControl(cdHSource source) {
    if (cdError e = enter(QStringLiteral("CDExitReleaseControl")))
        return e;
    return needOpen(source);
}

cdError SimulatedCamera::SelectReleaseDataKind(cdHSource source, std::uint32_t kind) {
    if (cdError e = enter(QStringLiteral("CDSelectReleaseDataKind"), QString::number(kind)))
        return e;
    return needOpen(source);
}

cdError SimulatedCamera::SetShootingMode(cdHSource source, std::uint32_t mode) {
    if (cdError e = enter(QStringLiteral("CDSetShootingMode"), QString::number(mode)))
        return e;
    return needOpen(source);
}

cdError SimulatedCamera::SetImageFormatAttribute(cdHSource source, std::uint32_t quality,
                                                 std::uint32_t size) {
    if (cdError e = enter(QStringLiteral("CDSetImageFormatAttribute"),
                          QStringLiteral("%1 %2").arg(quality).arg(size)))
        return e;
    return needOpen(source);
}

cdError SimulatedCamera::SetZoomPos(cdHSource source, std::int32_t position) {
    if (cdError e = enter(QStringLiteral("CDSetZoomPos"), QString::number(position)))
        return e;
    if (cdError e = needOpen(source))
        return e;
    // Positions outside 0 to kMaxDigitalZoom are refused and zoom_ keeps its value, whereas
    // GphotoCamera clamps them on a range widget.
    if (position < 0 || position > kMaxDigitalZoom)
        return moduleCDSDK | cdINVALID_PARAMETER;
    zoom_ = position;
    return cdOK;
}

cdError SimulatedCamera::GetZoomPos(cdHSource source, std::int32_t* position) {
    if (cdError e = enter(QStringLiteral("CDGetZoomPos")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    *position = zoom_;
    return cdOK;
}

cdError SimulatedCamera::GetMaximumZoomPos(cdHSource source, std::int32_t* optical,
                                           std::int32_t* digital) {
    if (cdError e = enter(QStringLiteral("CDGetMaximumZoomPos")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    *optical = kMaxOpticalZoom;
    *digital = kMaxDigitalZoom;
    return cdOK;
}

// The code is kept without checking, so GetExposureComp returns exactly what was set.
cdError SimulatedCamera::SetExposureComp(cdHSource source, std::uint16_t code) {
    if (cdError e = enter(QStringLiteral("CDSetExposureComp"), QString::number(code)))
        return e;
    if (cdError e = needOpen(source))
        return e;
    exposure_ = code;
    return cdOK;
}

cdError SimulatedCamera::GetExposureComp(cdHSource source, std::uint16_t* code) {
    if (cdError e = enter(QStringLiteral("CDGetExposureComp")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    *code = exposure_;
    return cdOK;
}

// Both values are stored and returned by GetFlashSetting, unlike GphotoCamera, which ignores the
// mode.
cdError SimulatedCamera::SetFlashSetting(cdHSource source, std::uint16_t mode, std::uint16_t code) {
    if (cdError e =
            enter(QStringLiteral("CDSetFlashSetting"), QStringLiteral("%1 %2").arg(mode).arg(code)))
        return e;
    if (cdError e = needOpen(source))
        return e;
    flashMode_ = mode;
    flash_ = code;
    return cdOK;
}

cdError SimulatedCamera::GetFlashSetting(cdHSource source, std::uint16_t* mode,
                                         std::uint16_t* code) {
    if (cdError e = enter(QStringLiteral("CDGetFlashSetting")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    *mode = flashMode_;
    *code = flash_;
    return cdOK;
}

// Nothing is captured: the call only marks a shot as ready, and picture_ serves as its data.
cdError SimulatedCamera::Release(cdHSource source, bool sync, cdProgressCallback,
                                 std::uintptr_t context, std::uint32_t progressOption,
                                 std::uint32_t* count) {
    if (cdError e = enter(QStringLiteral("CDRelease")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    released_ = true;
    if (count)
        *count = 1;
    return cdOK;
}

// Describes the shot, or sends it when a medium is given. Both uses count as the same call, so if
// a caller asks for the info first and then the stream, a failure planned with nth 2 hits the
// stream.
cdError SimulatedCamera::GetReleasedData(cdHSource source, cdProgressCallback,
                                         std::uintptr_t context, std::uint32_t option,
                                         cdReleaseImageInfo* info, cdStgMedium* medium) {
    if (cdError e = enter(QStringLiteral("CDGetReleasedData"),
                          medium ? QStringLiteral("stream") : QStringLiteral("info")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    if (!released_)
        return moduleCDSDK | cdDEVICE_NOT_RELEASED;
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->DataType = dataType_;
        info->Format = format_;
        // The reported size is fixed and does not follow picture_, which configure may have
        // replaced.
        info->ImageWidth = 2592;
        info->ImageHeight = 1944;
    }
    if (!medium)
        return cdOK;
    if (medium->Type != cdMEMTYPE_STREAM || !medium->pStream)
        return moduleCDSDK | cdINVALID_PARAMETER;
    cdStream& s = *medium->pStream;
    if (cdError e = s.Open(s.contextH, 2))
        return e;
    const char* data = picture_.constData();
    qsizetype left = picture_.size();
    while (left > 0) {
        // Write receives the offered size and returns the taken one in chunk. If all is taken,
        // 70000 bytes go out as 65536 and 4464.
        std::uint32_t chunk = static_cast<std::uint32_t>(std::min<qsizetype>(left, 65536));
        if (cdError e = s.Write(s.contextH, data, &chunk)) {
            // The stream is closed on failure too, but the caller gets the write error, not the
            // result of Close. released_ is still set, so the download can be tried again.
            s.Close(s.contextH);
            return e;
        }
        // Without this check a stream that takes no bytes would make the loop endless.
        if (chunk == 0) {
            s.Close(s.contextH);
            return moduleCDSDK | cdSTREAM_IO_ERROR;
        }
        data += chunk;
        left -= chunk;
    }
    // A complete download uses up the shot, so the next one needs another Release; asking only for
    // the info does not.
    released_ = false;
    return s.Close(s.contextH);
}

cdError SimulatedCamera::StartViewfinder(cdHSource source, std::uint32_t format,
                                         cdViewfinderCallback callback, void* context) {
    if (cdError e = enter(QStringLiteral("CDStartViewfinder"), QString::number(format)))
        return e;
    if (cdError e = needOpen(source))
        return e;
    if (!callback)
        return moduleCDSDK | cdINVALID_FN_POINTER;
    stopViewfinder();
    // With frames turned off the call still succeeds, but no thread starts and the callback is
    // never called.
    if (!sendsFrames_)
        return cdOK;
    // Every frame is the same picture: built once, sent ten times a second.
    QImage image;
    image.loadFromData(picture_);
    // The frame is made here rather than in the thread, which then owns its copy and does not
    // touch picture_. A picture that cannot be decoded still yields a 320 x 240 frame.
    QByteArray frame = bmpFileImage(image.isNull() ? QImage(320, 240, QImage::Format_RGB888)
                                                   : image.scaled(320, 240));
    // No lock is needed, since stopViewfinder above has joined any earlier thread.
    stopping_ = false;
    viewfinder_ = std::thread([this, frame = std::move(frame), callback, context] {
        std::unique_lock lock(stopMutex_);
        while (!stopping_) {
            // The callback runs without the lock, so stopViewfinder can set the flag meanwhile.
            // The callback must not stop the viewfinder itself, as the thread cannot join itself.
            lock.unlock();
            callback(frame.constData(), static_cast<std::uint32_t>(frame.size()), cdVF_FORMAT_BMP,
                     context);
            lock.lock();
            // Waits 100 ms between frames but wakes at once on a stop; the predicate ignores
            // wake-ups without one.
            stopSignal_.wait_for(lock, std::chrono::milliseconds(100),
                                 [this] { return stopping_; });
        }
    });
    return cdOK;
}

// If a failure is planned for this call, it returns early and the preview keeps running.
cdError SimulatedCamera::TermViewfinder(cdHSource source) {
    if (cdError e = enter(QStringLiteral("CDTermViewfinder")))
        return e;
    if (cdError e = needOpen(source))
        return e;
    stopViewfinder();
    return cdOK;
}

// Once this returns, no further callback comes. It can be called repeatedly, as a joined thread is
// no longer joinable.
void SimulatedCamera::stopViewfinder() {
    if (!viewfinder_.joinable())
        return;
    {
        // Setting the flag under the mutex keeps it from slipping in between the thread's check
        // and its wait, where the notification would be lost. The lock is dropped before the join
        // because the thread needs it to finish.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    viewfinder_.join();
}

} // namespace canon::sdk
