/*
 * Plays a camera in memory, so that the driver can run without hardware. Every camera call first
 * passes through enter, which logs it and may answer with a planned failure; then come the checks
 * of handle and arguments, and only then is any state changed. The encoded image file in picture_
 * serves as the native picture, and decoding it gives the processed pixels. The card is only a
 * count, raised by a shot and lowered by a delete, and a fetch needs it above zero.
 */
#include "drivers/dc290/SimulatedDc290.h"
#include "drivers/common/DriverSettings.h"

#include "drivers/common/DriverBitmap.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstring>

namespace pictal::sc {

namespace {
// What an open writes into the handle, so that a handle never opened is told apart.
constexpr std::uint8_t kHandleMark[4] = {'D', '2', '9', '0'};
} // namespace

// Starts with the bundled portrait, so the camera can shoot without being configured.
SimulatedDc290::SimulatedDc290() : picture_(drivers::simulatedPortrait()) {
    // Recognisable bytes, none of them zero, so that tests see which ones the driver changed.
    for (std::size_t i = 0; i < sizeof settings_.bytes; ++i)
        settings_.bytes[i] = std::uint8_t(0x40 + i % 64);
    // Options run from 0xC0 to 0xDF and settings from 0x40 to 0x7F, so a byte also tells which
    // record it came from: settings byte 5 is 0x45, options byte 5 is 0xC5.
    for (std::size_t i = 0; i < sizeof options_.bytes; ++i)
        options_.bytes[i] = std::uint8_t(0xC0 + i % 32);
}

// Without a usable picture in the settings the current one stays. Planned failures are added to
// those already there; none are cleared.
void SimulatedDc290::configure(const QString& capCfgPath) {
    const QString section = QStringLiteral("DC290");
    if (QByteArray picture = drivers::simulatedPicture(capCfgPath, section); !picture.isEmpty())
        picture_ = std::move(picture);
    for (const drivers::PlannedFailure& f : drivers::plannedFailures(capCfgPath, section)) {
        bool ok = false;
        // Base 0 takes the base from the prefix, so both -1005 and 0x10 are understood. Entries
        // that are no number, or do not fit 16 signed bits, are dropped rather than cut down to
        // another code.
        const int result = f.code.toInt(&ok, 0);
        if (ok && result >= -32768 && result <= 32767)
            failCall(f.call, SC_Result(result), f.nth);
    }
}

// Order matters, because enter takes the first plan that matches. Planning SC_OK for call 1 and
// then -1006 with nth 0 lets the first call through and fails all later ones.
void SimulatedDc290::failCall(const QString& call, SC_Result result, int nth) {
    failures_[call].push_back(Failure{nth, result});
}

SC_Result SimulatedDc290::enter(const QString& call, const QString& arguments) {
    calls_ << (arguments.isEmpty() ? call : call + QLatin1Char(' ') + arguments);
    // Counting starts at 1 and includes calls that fail. Reads and writes of the settings share
    // one count: on a fresh camera that is open, the first capture's read is call 1 and its write
    // is call 2.
    const int n = ++counts_[call];
    const auto it = failures_.find(call);
    if (it != failures_.end())
        for (const Failure& f : it->second)
            if (f.nth == 0 || f.nth == n)
                return f.result;
    return SC_OK;
}

// Asks for both the open state and the mark in the handle, so a zeroed or foreign handle is
// refused even while the camera is open.
SC_Result SimulatedDc290::needOpen(const SC_CameraHandle* camera) const {
    if (!camera)
        return SC_BadArgErr;
    return open_ && std::memcmp(camera->bytes, kHandleMark, sizeof kHandleMark) == 0
               ? SC_OK
               : SC_NotOpenErr;
}

// Cuts the 54 header bytes off the bitmap file, leaving what the driver later puts behind its own
// header. Empty when the picture cannot be decoded.
QByteArray SimulatedDc290::processedPicture() const {
    QImage image;
    if (!image.loadFromData(picture_))
        return {};
    return drivers::bmpFileImage(image).mid(54);
}

// Decodes the picture at each call; 0 when that fails.
int SimulatedDc290::pictureWidth() const {
    return QImage::fromData(picture_).width();
}

int SimulatedDc290::pictureHeight() const {
    return QImage::fromData(picture_).height();
}

SC_Result SimulatedDc290::OpenCamera(std::int32_t* version, SC_CameraHandle* camera) {
    if (SC_Result r = enter(QStringLiteral("SC_OpenCamera"),
                            version ? QString::number(*version) : QStringLiteral("null")))
        return r;
    if (!version || !camera)
        return SC_BadArgErr;
    if (*version != SC_SDKVersion)
        return SC_Result(SC_SDKVersion); // tells the caller which version it speaks
    // Checked before the mark is written, so a refused second open leaves the new handle unmarked
    // and the first one valid.
    if (open_)                           // one open at a time
        return SC_ReOpenErr;
    std::memcpy(camera->bytes, kHandleMark, sizeof kHandleMark);
    open_ = true;
    return SC_OK;
}

SC_Result SimulatedDc290::ControlTakePicture(SC_CameraHandle* camera, std::int32_t mode,
                                             SC_ShotSettings* settings, SC_ShotOptions* options) {
    if (SC_Result r = enter(QStringLiteral("SC_ControlTakePicture"), QString::number(mode)))
        return r;
    if (SC_Result r = needOpen(camera))
        return r;
    if (!settings || !options || (mode != SC_Read && mode != SC_Write))
        return SC_BadArgErr;
    if (mode == SC_Read) {
        *settings = settings_;
        *options = options_;
    } else {
        // Both records are replaced whole, so after a capture settings() and options() show
        // exactly what the driver sent.
        settings_ = *settings;
        options_ = *options;
    }
    return SC_OK;
}

SC_Result SimulatedDc290::TakePicture(SC_CameraHandle* camera, std::int32_t reserved,
                                      SC_PictureInfo* info, SC_PictureExtra* extra) {
    if (SC_Result r = enter(QStringLiteral("SC_TakePicture"), QString::number(reserved)))
        return r;
    if (SC_Result r = needOpen(camera))
        return r;
    if (!info || !extra)
        return SC_BadArgErr;
    // Decoded before anything is counted, so an unreadable picture fails the shot and leaves the
    // card as it was.
    const QByteArray processed = processedPicture();
    if (processed.isEmpty())
        return SC_CommunicationErr;
    std::memset(info->bytes, 0, sizeof info->bytes);
    std::memset(extra->bytes, 0, sizeof extra->bytes);
    char* b = reinterpret_cast<char*>(info->bytes);
    drivers::putLe32(b + kInfoWidth, std::uint32_t(pictureWidth()));
    drivers::putLe32(b + kInfoHeight, std::uint32_t(pictureHeight()));
    // The two sizes tell the driver how much to allocate. The native one is the length of the
    // encoded file, the processed one that of the padded rows: 10 x 2 pixels give 2 rows of 32
    // bytes, 64 in all.
    drivers::putLe32(b + kInfoNativeSize, std::uint32_t(picture_.size()));
    drivers::putLe32(b + kInfoProcessedSize, std::uint32_t(processed.size()));
    ++card_;
    return SC_OK;
}

SC_Result SimulatedDc290::GetNativePicture(SC_CameraHandle* camera, SC_PictureInfo* info,
                                           SC_Buffer* native, SC_Progress* progress) {
    if (SC_Result r = enter(QStringLiteral("SC_GetNativePicture")))
        return r;
    if (SC_Result r = needOpen(camera))
        return r;
    // A larger buffer is accepted, and only the picture's own length is written to it.
    if (!info || !native || !native->address || native->size < std::uint32_t(picture_.size()))
        return SC_BadArgErr;
    if (card_ == 0)
        return SC_CommunicationErr;
    // Asked once, before the copy, so a callback that stops leaves the buffer untouched.
    if (progress && progress->function && progress->function(0, 0, 0) == 0)
        return SC_CallbackTerminated;
    std::memcpy(native->address, picture_.constData(), size_t(picture_.size()));
    return SC_OK;
}

// Works on the buffers alone: it takes no handle, so it also answers while the camera is closed.
SC_Result SimulatedDc290::ProcNativePicture(SC_Buffer* native, SC_Buffer* processed,
                                            SC_Progress* progress) {
    if (SC_Result r = enter(QStringLiteral("SC_ProcNativePicture")))
        return r;
    if (!native || !processed || !native->address || !processed->address)
        return SC_BadArgErr;
    QImage image;
    if (!image.loadFromData(static_cast<const uchar*>(native->address), int(native->size)))
        return SC_NotNativeImage;
    const QByteArray pixels = drivers::bmpFileImage(image).mid(54);
    // The size comes from decoding the buffer, not from the shot's record, so it is compared again
    // before the copy.
    if (processed->size < std::uint32_t(pixels.size()))
        return SC_BadArgErr;
    if (progress && progress->function && progress->function(0, 0, 0) == 0)
        return SC_CallbackTerminated;
    std::memcpy(processed->address, pixels.constData(), size_t(pixels.size()));
    return SC_OK;
}

SC_Result SimulatedDc290::DeletePicture(SC_CameraHandle* camera, SC_PictureInfo* info) {
    if (SC_Result r = enter(QStringLiteral("SC_DeletePicture")))
        return r;
    if (SC_Result r = needOpen(camera))
        return r;
    if (!info)
        return SC_BadArgErr;
    // Any record removes one picture; its content is not looked at. Deleting from an empty card
    // succeeds and the count stays at 0.
    if (card_ > 0)
        --card_;
    return SC_OK;
}

SC_Result SimulatedDc290::CloseCamera(SC_CameraHandle* camera) {
    if (SC_Result r = enter(QStringLiteral("SC_CloseCamera")))
        return r;
    if (SC_Result r = needOpen(camera))
        return r;
    open_ = false;
    // Wiping the mark makes later calls with this handle fail with SC_NotOpenErr, even after
    // another handle is opened. The settings and the card count survive the close.
    std::memset(camera->bytes, 0, sizeof camera->bytes);
    return SC_OK;
}

} // namespace pictal::sc
