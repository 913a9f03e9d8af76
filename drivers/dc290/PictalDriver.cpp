/*
 * Carries out open, save, capture and close through the SC_ camera library, with one shared Driver
 * record for the handle, the raw settings and the last failure. Results of library calls go
 * through took, which stores the code and turns it into a text; an empty text means success, and
 * file or memory failures reach the same text through fail. A capture merges the stored settings
 * file into the camera's own settings, shoots, fetches, converts and saves the bitmap, and only
 * then deletes the shot. Saving and capturing need the handle of an earlier open.
 */
#include "drivers/dc290/PictalDriver.h"

#include "drivers/common/DriverBitmap.h"

#include <QFile>
#include <QStringEncoder>

#include <cstring>
#include <memory>
#include <new>

namespace pictal {

using namespace sc;

namespace {

// State that outlasts a single call. lastErrorGbk owns the bytes behind the pointer that DC290Err
// hands out. The two shot records carry nothing from one call to the next, because save and
// capture both begin by reading them from the camera.
struct Driver {
    QString lastError;
    QByteArray lastErrorGbk;
    SC_CameraHandle cameraHandle{};
    SC_Result lastResult = SC_OK;
    SC_ShotSettings shotSettings{};
    SC_ShotOptions shotOptions{};
};

// Built on first use. There is no lock around it, so calls must not overlap.
Driver& d() {
    static Driver driver;
    return driver;
}

struct Known {
    SC_Result result;
    const char* text;
};

// The texts of the open, settings and take-picture calls.
constexpr Known kOpenTexts[] = {
    {306, "SDKVersion"},           {-1000, "BadArgErr"},
    {-1002, "CameraNotConnected"}, {-1003, "CameraFunctionNotSupported"},
    {-1011, "MallocErr"},          {-1016, "ReOpenErr"},
    {-1020, "SystemErr"}};
// Shared by the three steps that go through SC_ControlTakePicture: the two reads and the write.
constexpr Known kControlTexts[] = {{-1000, "BadArgErr"},
                                   {-1002, "CameraNotConnected"},
                                   {-1006, "CommunicationErr"},
                                   {-1013, "NotOpenErr"}};
constexpr Known kTakeTexts[] = {{-1000, "BadArgErr"},        {-1002, "CameraNotConnected"},
                                {-1006, "CommunicationErr"}, {-1013, "NotOpenErr"},
                                {-1022, "MemoryFullErr"},    {-1027, "CardNotInserted"}};
constexpr Known kNativeTexts[] = {{-1000, "Invalid call parameter found."},
                                  {-1002, "No camera connected to the host."},
                                  {-1004, "Operation terminated by callback function."},
                                  {-1006, "Error communicating with the camera."},
                                  {-1013, "Attempted to use camera before it was opened."},
                                  {-1027, "Memory card is not inserted in the camera."}};
constexpr Known kProcTexts[] = {
    {-1000, "Invalid calling parameter found."},
    {-1004, "Operation terminated by callback function."},
    {-1009, "Error occurred during image processing. Check for invalid operation."},
    {-1028, "Native image is not created by a DC220/DC260/DC265/DC290 camera."}};
constexpr Known kDeleteTexts[] = {{-1000, "Invalid calling parameter found."},
                                  {-1002, "No camera connected to the host."},
                                  {-1006, "Error communicating with the camera."},
                                  {-1013, "Attempted to use camera before it was opened."},
                                  {-1027, "Memory card is not inserted in the camera."}};
constexpr Known kCloseTexts[] = {{-1013, "SC_NoOpenErr"}, {-1000, "SC_BadArgErr"}};

// Null means that the step has no text for this code; resultText then falls back to the numbers.
template <std::size_t N> const char* find(const Known (&table)[N], SC_Result result) {
    for (const Known& k : table)
        if (k.result == result)
            return k.text;
    return nullptr;
}

// Records the result of a call into the library and its text; true when it succeeded.
bool took(Step step, SC_Result result) {
    // Success can be read from the text because resultText gives an empty one for SC_OK only; a
    // code without a known text still gets the numbered one.
    Driver& s = d();
    s.lastResult = result;
    s.lastError = resultText(step, result);
    return s.lastError.isEmpty();
}

// The records are raw bytes, so a field is reached by its byte offset and stored little-endian
// whatever the host's own order. The caller must keep offset + 4 within the record.
void put32(void* record, int offset, std::uint32_t value) {
    drivers::putLe32(static_cast<char*>(record) + offset, value);
}
void put16(void* record, int offset, std::uint16_t value) {
    drivers::putLe16(static_cast<char*>(record) + offset, value);
}
std::uint32_t get32(const void* record, int offset) {
    return drivers::getLe32(static_cast<const char*>(record) + offset);
}

// The library's progress callback: nothing to show; always go on.
std::int32_t goOn(std::int32_t, std::int32_t, std::int32_t) {
    // A zero would stop the transfer: the simulated camera then answers SC_CallbackTerminated and
    // copies nothing.
    return 1;
}

// A picture buffer; nullptr when the memory is not there. No DC290 picture comes near the
// bound, so a larger size is a bad record, not a picture.
constexpr std::uint32_t kLargestPicture = 256u * 1024 * 1024;
// Reports both an oversized request and exhausted memory as null instead of throwing, so that the
// capture can end with its own text. The bytes are not initialised.
std::unique_ptr<std::uint8_t[]> allocate(std::uint32_t size) {
    if (size > kLargestPicture)
        return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size ? size : 1]);
}

// Returns false so that a caller can report and leave in one statement. lastResult is not touched.
bool fail(const QString& text) {
    d().lastError = text;
    return false;
}

} // namespace

// The same code reads differently from step to step: -1000 is "BadArgErr" for Open but "Invalid
// call parameter found." for GetNativePicture. A code missing from the step's table is spelled
// out: TakePicture with -1005 gives "Not Defined Return NO!!(4)--1005", the second dash being the
// minus sign.
QString resultText(Step step, SC_Result result) {
    if (result == SC_OK)
        return {};
    const char* text = nullptr;
    switch (step) {
    case Step::Open:
        text = find(kOpenTexts, result);
        break;
    case Step::ReadSettingsInCapture:
    case Step::WriteSettings:
    case Step::ReadSettingsInSave:
        text = find(kControlTexts, result);
        break;
    case Step::TakePicture:
        text = find(kTakeTexts, result);
        break;
    case Step::GetNativePicture:
        text = find(kNativeTexts, result);
        break;
    case Step::ProcNativePicture:
        text = find(kProcTexts, result);
        break;
    case Step::DeletePicture:
        text = find(kDeleteTexts, result);
        break;
    case Step::Close:
        text = find(kCloseTexts, result);
        break;
    }
    if (text)
        return QString::fromLatin1(text);
    return QStringLiteral("Not Defined Return NO!!(%1)-%2").arg(int(step)).arg(result);
}

QString lastError() {
    return d().lastError;
}
// Also used by the export wrapper, which puts the text of a caught exception here.
void setLastError(const QString& text) {
    d().lastError = text;
}
// The code of the last library call only. After a file or memory failure in this driver it is
// still SC_OK, since the call before it had succeeded.
SC_Result lastResult() {
    return d().lastResult;
}

// The version goes in by address along with a zeroed handle, which the library fills. A positive
// result is a failure too: 306 has its own text in kOpenTexts.
bool DC290Open() {
    Driver& s = d();
    std::memset(&s.cameraHandle, 0, sizeof s.cameraHandle);
    std::int32_t version = SC_SDKVersion;
    s.lastError.clear();
    took(Step::Open, SC_OpenCamera(&version, &s.cameraHandle));
    return s.lastError.isEmpty();
}

bool DC290Close() {
    Driver& s = d();
    s.lastError.clear();
    took(Step::Close, SC_CloseCamera(&s.cameraHandle));
    return s.lastError.isEmpty();
}

bool DC290Save() {
    Driver& s = d();
    s.lastError.clear();
    if (!took(Step::ReadSettingsInSave,
              SC_ControlTakePicture(&s.cameraHandle, SC_Read, &s.shotSettings, &s.shotOptions)))
        return false;
    // The file is the settings record followed directly by the options record, with no header;
    // DC290Cap reads them back in that order. The flush belongs to the check because QFile buffers
    // writes, and a full disk may show only there.
    QFile file(QString::fromLatin1(kSettingsFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(s.shotSettings.bytes),
                   sizeof s.shotSettings.bytes) != qint64(sizeof s.shotSettings.bytes) ||
        file.write(reinterpret_cast<const char*>(s.shotOptions.bytes),
                   sizeof s.shotOptions.bytes) != qint64(sizeof s.shotOptions.bytes) ||
        !file.flush())
        return fail(QStringLiteral("File DCamera.CFG can't opened!"));
    return s.lastError.isEmpty();
}

// Any return between the shot and the final delete leaves the picture on the card.
bool DC290Cap() {
    Driver& s = d();
    s.lastError.clear();
    // The camera's current settings, then what a shot without a settings file needs.
    if (!took(Step::ReadSettingsInCapture,
              SC_ControlTakePicture(&s.cameraHandle, SC_Read, &s.shotSettings, &s.shotOptions)))
        return false;
    // Defaults for the fields at offsets 4 and 12. They are set before the file is read and are
    // not among the forced fields below, so stored values replace them.
    put32(s.shotSettings.bytes, 4, 2);
    put16(s.shotSettings.bytes, 12, 0);
    QFile stored(QString::fromLatin1(kSettingsFile));
    if (stored.open(QIODevice::ReadOnly)) {
        // A shorter file replaces only what it holds.
        const QByteArray settings = stored.read(sizeof s.shotSettings.bytes);
        // The read returns at most the size of the record, so the copy stays inside it. A 10-byte
        // file replaces bytes 0 to 9 only; the second read then yields nothing and the options
        // stay as the camera gave them.
        std::memcpy(s.shotSettings.bytes, settings.constData(), size_t(settings.size()));
        const QByteArray options = stored.read(sizeof s.shotOptions.bytes);
        std::memcpy(s.shotOptions.bytes, options.constData(), size_t(options.size()));
    }
    // What every shot needs, whatever was stored.
    put32(s.shotSettings.bytes, 0, 0);
    put32(s.shotSettings.bytes, 8, 0);
    put32(s.shotSettings.bytes, 24, 0);
    put32(s.shotSettings.bytes, 32, 1);
    put32(s.shotSettings.bytes, 40, 0);
    put32(s.shotOptions.bytes, 0, 0);
    put32(s.shotOptions.bytes, 4, 8);
    put32(s.shotOptions.bytes, 8, 1);
    s.lastError.clear();
    // Whole records go back, so the bytes set neither here nor by the file return to the camera as
    // they were read.
    if (!took(Step::WriteSettings,
              SC_ControlTakePicture(&s.cameraHandle, SC_Write, &s.shotSettings, &s.shotOptions)))
        return false;

    // Filled by the shot and handed on unchanged to the fetch and the delete, so it must live
    // until the end of the capture.
    SC_PictureInfo info{};
    SC_PictureExtra extra{};
    s.lastError.clear();
    if (!took(Step::TakePicture, SC_TakePicture(&s.cameraHandle, 0, &info, &extra)))
        return false;
    const std::uint32_t width = get32(info.bytes, kInfoWidth);
    const std::uint32_t height = get32(info.bytes, kInfoHeight);
    const std::uint32_t nativeSize = get32(info.bytes, kInfoNativeSize);
    const std::uint32_t processedSize = get32(info.bytes, kInfoProcessedSize);

    SC_Progress progress{&goOn, nullptr};
    // The size comes from the camera's record, hence the bound in allocate before any memory is
    // taken.
    std::unique_ptr<std::uint8_t[]> native = allocate(nativeSize);
    if (!native)
        return fail(QStringLiteral("MallocErr"));
    SC_Buffer nativeBuffer{native.get(), nativeSize};
    s.lastError.clear();
    if (!took(Step::GetNativePicture,
              SC_GetNativePicture(&s.cameraHandle, &info, &nativeBuffer, &progress)))
        return false;

    std::unique_ptr<std::uint8_t[]> processed = allocate(processedSize);
    if (!processed)
        return fail(QStringLiteral("MallocErr"));
    SC_Buffer processedBuffer{processed.get(), processedSize};
    s.lastError.clear();
    const SC_Result converted = SC_ProcNativePicture(&nativeBuffer, &processedBuffer, &progress);
    // The native bytes are released before the bitmap is written. nativeBuffer still holds their
    // old address and must not be used from here on.
    native.reset();
    if (!took(Step::ProcNativePicture, converted))
        return false;

    // A 14-byte file header and a 40-byte info header. Fields not set below stay zero, which for
    // the compression field means plain uncompressed rows.
    QByteArray headers(54, '\0');
    char* h = headers.data();
    h[0] = 'B';
    h[1] = 'M';
    // For 1440 x 960 pixels the rows take 4320 bytes each, 4147200 in all, and the file size is
    // 4147254. The sum cannot wrap, because allocate has already refused anything above 256 MiB.
    drivers::putLe32(h + 2, processedSize + 54);
    drivers::putLe32(h + 10, 54);
    drivers::putLe32(h + 14, 40);
    drivers::putLe32(h + 18, width);
    // A positive height declares the rows bottom-up, so the converted pixels must come in that
    // order.
    drivers::putLe32(h + 22, height);
    drivers::putLe16(h + 26, 1);
    drivers::putLe16(h + 28, 24);
    // Deleting waits until this file is written and flushed; otherwise a failed write would lose
    // the only copy of the shot.
    QFile bmp(QString::fromLatin1(kBmpFile));
    if (!bmp.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        bmp.write(headers) != headers.size() ||
        bmp.write(reinterpret_cast<const char*>(processed.get()), qint64(processedSize)) !=
            qint64(processedSize) ||
        !bmp.flush())
        return fail(QStringLiteral("File FullImg.BMP can't opened!"));
    bmp.close();
    processed.reset();

    s.lastError.clear();
    // A failed delete makes the capture false although the bitmap is already complete on disk.
    took(Step::DeletePicture, SC_DeletePicture(&s.cameraHandle, &info));
    return s.lastError.isEmpty();
}

// Encodes the text afresh at each call and keeps the bytes in the Driver, since a local array
// would be gone on return. Without an error the result is an empty string, not null.
const char* DC290Err() {
    static QStringEncoder gbk("GBK");
    d().lastErrorGbk = gbk.encode(d().lastError);
    return d().lastErrorGbk.constData();
}

} // namespace pictal
