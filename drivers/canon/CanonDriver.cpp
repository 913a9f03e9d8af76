/*
 * Drives one camera for the host: open, capture, live preview, settings and close, all working on
 * a single shared Driver object. Opening climbs through numbered stages, and undoOpen walks back
 * down from whichever stage was reached. A capture streams a JPEG from the camera into a file and
 * converts it to BMP. In the preview the camera's thread hands frames to a painter thread, which
 * flips them and asks the UI thread to repaint. Failures leave a text in lastError, which the host
 * fetches as GBK through DCCanonErr.
 */
#include "drivers/canon/CanonDriver.h"

#include "drivers/canon/CanonBitmap.h"
#include "drivers/canon/CanonDialogs.h"

#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStringEncoder>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace canon {

using namespace sdk;

namespace {

// The widget the frames are painted on: a child of the host's window at its top-left corner,
// 320 x 240, so a smaller window cuts the picture at its edges. Its pixels are written by the
// painter thread and read here, both under the preview mutex.
class PreviewSurface : public QWidget {
public:
    // Keeps references to the mutex and the pixels, so both must outlive the widget; here they
    // belong to the static Driver.
    PreviewSurface(QWidget* parent, std::mutex& mutex, const std::vector<uchar>& pixels)
        : QWidget(parent), mutex_(mutex), pixels_(pixels) {
        setObjectName(QStringLiteral("CanonPreviewSurface"));
        setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
        // Tells Qt not to clear the background first, as the picture covers the whole widget.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The QImage below wraps the shared pixels without copying them, so the lock has to last
        // until drawImage is done.
        std::lock_guard lock(mutex_);
        const QImage image(pixels_.data(), kPreviewWidth, kPreviewHeight, kPreviewWidth * 3,
                           QImage::Format_BGR888);
        painter.drawImage(0, 0, image);
    }

private:
    std::mutex& mutex_;
    const std::vector<uchar>& pixels_;
};

struct Driver {
    QString lastError;
    QByteArray lastErrorGbk;
    // How far the open got: 0 nothing, 1 SDK started, 2 source open, 3 its UI locked, 4 release
    // control entered. Capturing needs 4.
    std::uint8_t openStage = 0;
    cdHSource source = 0;
    cdError lastResult = cdOK;
    CanonSettings settings;
    bool converterLoaded = false;

    // The preview. The bitmap is written by the camera's thread, read by the painter thread;
    // the surface pixels are written by the painter thread, read by the window's paint.
    std::mutex mutex;
    std::vector<uchar> bitmap;  // 320 x 240 x 3, bottom-up BGR, as the frames bring it
    std::vector<uchar> display; // the same, top-down, what the surface paints
    std::condition_variable frameArrived;
    // Set by previewFrame and cleared by the painter, both under the mutex. Frames that arrive
    // before the painter wakes overwrite one another, so it shows the latest.
    bool frameReady = false;
    std::atomic<std::uint8_t> running{0};
    std::thread painter;
    // Becomes null if the host destroys its window. The surface is a child of that window and goes
    // with it, so its pointer clears itself too.
    QPointer<QWidget> window;
    QPointer<PreviewSurface> surface;
    QObject* pump = nullptr; // lives on the UI thread; queued repaints go through it
};

Driver& d() {
    static Driver driver;
    return driver;
}

// Remembers the result of an SDK call and passes it on, so that a call can be recorded and tested
// in one expression.
cdError track(cdError result) {
    d().lastResult = result;
    return result;
}

struct CodePosition {
    std::uint16_t code;
    int position;
};
// Pairs the camera's compensation codes with steps from 10 down to -10, with code 24 as the zero
// step. No code or position occurs twice, so the lookups in both directions undo each other.
constexpr CodePosition kCodeTable[] = {{0, 10},  {3, 9},   {4, 8},   {5, 7},   {8, 6},   {11, 5},
                                       {13, 4},  {16, 3},  {19, 2},  {21, 1},  {24, 0},  {27, -1},
                                       {29, -2}, {32, -3}, {35, -4}, {37, -5}, {40, -6}, {43, -7},
                                       {44, -8}, {45, -9}, {48, -10}};

// --- the picture stream over "FullImg.JPG" ----------------------------------------------------

using FileStream = PictureFile;

// The SDK calls these functions with the PictureFile as context. They report failures as numbers
// that CanonErrorText can name, such as 0xA2 for a stream that is already open.
cdError streamOpen(void* context, std::uint32_t mode) {
    auto* s = static_cast<FileStream*>(context);
    if (s->fd >= 0)
        return 0xA2;
    int flags = 0;
    switch (mode) {
    case 1:
        flags = O_RDONLY;
        break;
    case 2:
        // The writing modes 2 and 3 empty an existing file, so no tail of a longer earlier picture
        // remains; mode 4 keeps the contents.
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 3:
        flags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    case 4:
        flags = O_RDWR | O_CREAT;
        break;
    default:
        return 0xAB;
    }
    s->fd = ::open(s->path, flags | O_CLOEXEC, 0644);
    return s->fd < 0 ? 0xA3 : cdOK;
}

cdError streamClose(void* context) {
    auto* s = static_cast<FileStream*>(context);
    if (s->fd < 0)
        return 0xA4;
    const int rc = ::close(s->fd);
    // Marked closed even when close() reports an error, so the descriptor number is not closed
    // twice.
    s->fd = -1;
    return rc == 0 ? cdOK : 0xA4;
}

cdError streamRead(void* context, void* buffer, std::uint32_t* count) {
    auto* s = static_cast<FileStream*>(context);
    // count carries the wanted size in and the size really read out. At the end of the file that
    // is 0 together with cdOK, not an error.
    const ssize_t n = s->fd < 0 ? -1 : ::read(s->fd, buffer, *count);
    *count = n < 0 ? 0 : std::uint32_t(n);
    return n < 0 ? 0xA7 : cdOK;
}

cdError streamWrite(void* context, const void* buffer, std::uint32_t* count) {
    auto* s = static_cast<FileStream*>(context);
    // A short write is reported through count with cdOK, so the caller has to compare the sizes.
    const ssize_t n = s->fd < 0 ? -1 : ::write(s->fd, buffer, *count);
    *count = n < 0 ? 0 : std::uint32_t(n);
    return n < 0 ? 0xA8 : cdOK;
}

cdError streamSeek(void* context, std::int32_t offset, std::uint32_t origin) {
    auto* s = static_cast<FileStream*>(context);
    int whence = 0;
    // The origins 1, 2 and 3 mean start, current position and end; another value is a bad option.
    switch (origin) {
    case 1:
        whence = SEEK_SET;
        break;
    case 2:
        whence = SEEK_CUR;
        break;
    case 3:
        whence = SEEK_END;
        break;
    default:
        return 0xAB;
    }
    if (s->fd < 0 || ::lseek(s->fd, offset, whence) < 0)
        return 0xA5;
    return cdOK;
}

cdError streamTell(void* context, std::int32_t* position) {
    auto* s = static_cast<FileStream*>(context);
    if (s->fd < 0)
        return 0xA6;
    // Seeking by 0 from the current position moves nothing and returns the offset.
    const off_t at = ::lseek(s->fd, 0, SEEK_CUR);
    if (at < 0)
        return 0xA5;
    *position = std::int32_t(at);
    return cdOK;
}

// --- open and close ---------------------------------------------------------------------------

void undoOpen() {
    Driver& s = d();
    // Undoes the steps in the reverse order of opening, starting at the stage reached: at stage 2
    // it closes the source and then finishes the SDK. At stage 0 no SDK call is made, so calling
    // it again does nothing more.
    if (s.openStage >= 4)
        CDExitReleaseControl(s.source);
    if (s.openStage >= 3)
        CDUnlockUI(s.source);
    if (s.openStage >= 2)
        CDCloseSource(s.source);
    if (s.openStage >= 1)
        CDFinishSDK();
    s.openStage = 0;
    s.source = 0;
    s.converterLoaded = false;
}

// Returns false so that a failing step of the open can clean up and leave in one statement. A text
// already set is more specific than the one for the code and is kept.
bool failOpen(cdError failure) {
    undoOpen();
    if (d().lastError.isEmpty())
        d().lastError = CanonErrorText(failure);
    return false;
}

// Needs an open source in release control, so it runs late in the open. Without a settings file
// the settings in memory stay as they are and nothing is sent to the camera.
void applyStoredSettings() {
    Driver& s = d();
    QFile file(QString::fromLatin1(kSettingsFile));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(8);
    if (bytes.size() < 8)
        return; // a shorter file is not ours
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    // The bytes are stored lowest first, as SettingsDialog::accept writes them: 05 00 00 00 gives
    // zoom 5.
    s.settings.zoom = std::int32_t(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 |
                                   quint32(b[3]) << 24);
    s.settings.exposure = std::uint16_t(b[4] | b[5] << 8);
    s.settings.flash = std::uint16_t(b[6] | b[7] << 8);
    // A setting the camera refuses is noted and the open goes on.
    if (cdError e = CDSetZoomPos(s.source, s.settings.zoom); failed(e))
        s.lastError = CanonErrorText(e);
    if (cdError e = CDSetExposureComp(s.source, s.settings.exposure); failed(e))
        s.lastError = CanonErrorText(e);
    if (cdError e = CDSetFlashSetting(s.source, 1, s.settings.flash); failed(e))
        s.lastError = CanonErrorText(e);
}

// --- the preview ------------------------------------------------------------------------------

void painterLoop() {
    // Runs on the painter thread until running is cleared. The lock is held for waiting and
    // copying but given up before the repaint is requested.
    Driver& s = d();
    for (;;) {
        {
            std::unique_lock lock(s.mutex);
            // The condition is checked again after each wake-up, so spurious wake-ups and a frame
            // that came before the wait are both handled. A stop takes precedence over a waiting
            // frame.
            s.frameArrived.wait(lock, [&] { return s.frameReady || !s.running; });
            if (!s.running)
                return;
            s.frameReady = false;
            // A plain copy, turned top-down for the surface.
            const std::size_t row = kPreviewWidth * 3;
            for (int y = 0; y < kPreviewHeight; ++y)
                std::memcpy(s.display.data() + row * y,
                            s.bitmap.data() + row * (kPreviewHeight - 1 - y), row);
        }
        // Widgets may be touched on the UI thread alone, so the repaint is queued to pump, which
        // lives there.
        QMetaObject::invokeMethod(
            s.pump,
            [] {
                // The surface may have gone between the queueing and the run.
                if (d().surface)
                    d().surface->update();
            },
            Qt::QueuedConnection);
    }
}

// Must run on the UI thread, as it deletes widgets, and without the mutex held, or the join would
// wait for a painter that waits for the mutex.
void endPainter() {
    Driver& s = d();
    {
        // Cleared under the mutex so that the change cannot slip in between the painter's check
        // and its sleep, where the notification would be lost.
        std::lock_guard lock(s.mutex);
        s.running = 0;
    }
    s.frameArrived.notify_all();
    if (s.painter.joinable())
        s.painter.join();
    // Comes after the join, because the painter still uses the pump until it ends.
    delete s.pump; // drops repaints still queued
    s.pump = nullptr;
    // Null when the host's window has already destroyed its child; deleting null does nothing.
    delete s.surface.data();
    if (s.window) {
        // Lets the host draw over the area the surface covered.
        s.window->update();
        s.window->repaint();
    }
}

void stopPreview() {
    // The camera stops sending first; a frame still under way is dropped by previewFrame once
    // running is 0.
    CDTermViewfinder(d().source);
    endPainter();
}

} // namespace

// The stream keeps a pointer to file, which must therefore live as long as the stream is used.
cdStream pictureStream(PictureFile& file) {
    return cdStream{&file,       streamOpen, streamClose, streamRead,
                    streamWrite, streamSeek, streamTell};
}

// --- the exports ------------------------------------------------------------------------------

QString lastError() {
    return d().lastError;
}
void setLastError(const QString& text) {
    d().lastError = text;
}
std::uint8_t openStage() {
    return d().openStage;
}
cdHSource source() {
    return d().source;
}
CanonSettings& settings() {
    return d().settings;
}
bool previewRunning() {
    return d().running != 0;
}
QWidget* previewSurface() {
    return d().surface.data();
}

// Returns a copy taken under the lock, in the bottom-up order of the frames. It is empty until
// DCCanonView has run once.
QByteArray previewBitmap() {
    std::lock_guard lock(d().mutex);
    return QByteArray(reinterpret_cast<const char*>(d().bitmap.data()),
                      qsizetype(d().bitmap.size()));
}

// Leaves position untouched when the code is not in the table.
bool positionOfCode(std::uint16_t code, int* position) {
    for (const CodePosition& c : kCodeTable)
        if (c.code == code) {
            *position = c.position;
            return true;
        }
    return false;
}

bool codeOfPosition(int position, std::uint16_t* code) {
    for (const CodePosition& c : kCodeTable)
        if (c.position == position) {
            *code = c.code;
            return true;
        }
    return false;
}

// Takes the steps in the order the stages count them and raises openStage after each success, so
// failOpen undoes exactly what was done. On success lastError may still hold a text about a stored
// setting the camera refused.
bool DCCanonOpen() {
    Driver& s = d();
    s.lastError.clear();
    // The JPEG-to-BMP conversion is part of this driver; there is no outside library to load.
    s.converterLoaded = true;

    cdVersionInfo version{};
    version.bytes[0] = 40;
    version.bytes[6] = 7;
    version.bytes[8] = 1;
    if (cdError e = track(CDStartSDK(&version, 0)); failed(e))
        return failOpen(e); // nothing to talk to
    s.openStage = 1;

    const cdSourceInfo chosen = SelectCameraDialog().choose();
    // An all-zero record means that nothing was chosen or that listing the cameras failed; in the
    // second case the dialog has already set the text.
    if (chosen.SurceType == 0) {
        if (s.lastError.isEmpty())
            s.lastError = QStringLiteral("用户放弃相机选择!");
        // The text is set by now, so the code passed here does not change it.
        return failOpen(s.lastResult);
    }

    if (cdError e = track(CDOpenSource(&chosen, &s.source)); failed(e))
        return failOpen(e);
    s.openStage = 2;
    if (cdError e = track(CDLockUI(s.source)); failed(e))
        return failOpen(e);
    s.openStage = 3;
    if (cdError e = track(CDEnterReleaseControl(s.source, nullptr, 0)); failed(e))
        return failOpen(e);
    s.openStage = 4;
    // No further stage follows, so a failure from here on undoes all four.
    if (cdError e = track(CDSelectReleaseDataKind(s.source, cdREL_KIND_PICT_TO_PC)); failed(e))
        return failOpen(e);
    if (cdError e = track(CDSetShootingMode(s.source, 1)); failed(e))
        return failOpen(e);

    s.lastError.clear();
    applyStoredSettings();

    cdError format = track(CDSetImageFormatAttribute(s.source, 5, 1));
    // Just the low 16 bits hold the error itself, the high bits carry the module. If the camera
    // does not know the first format or refuses the parameter, a second one is tried.
    if ((format & 0xFFFF) == cdNOT_SUPPORTED || (format & 0xFFFF) == cdINVALID_PARAMETER)
        format = track(CDSetImageFormatAttribute(s.source, 5, 6));
    if (failed(format)) {
        // Set directly, because failOpen would keep a text left by applyStoredSettings and hide
        // the real reason.
        s.lastError = CanonErrorText(format);
        return failOpen(format);
    }
    return true;
}

// Releases the shutter, asks what was taken, then fetches the picture into the JPEG file and
// converts it. The BMP is made last, so a failure before that leaves an earlier BMP in place.
bool DCCanonCap() {
    Driver& s = d();
    s.lastError.clear();
    if (s.openStage < 4) {
        s.lastError = QStringLiteral("数码相机尚未启动!");
        return false;
    }
    std::uint32_t count = 0;
    if (cdError e = track(CDRelease(s.source, true, nullptr, 0, 1, &count)); failed(e)) {
        s.lastError = CanonErrorText(e);
        return false;
    }
    cdReleaseImageInfo info{};
    // Without a medium this call fills in just the description, so the type can be checked before
    // a file is opened.
    if (cdError e = track(CDGetReleasedData(s.source, nullptr, 0, 0, &info, nullptr)); failed(e)) {
        s.lastError = CanonErrorText(e);
        return false;
    }
    if (info.DataType != cdDATA_TYPE_PICTURE || info.Format != cdFORMAT_JPEG) {
        s.lastError = QStringLiteral("错误的图像类型!");
        return false;
    }
    FileStream file;
    std::strncpy(file.path, kJpegFile, sizeof file.path - 1);
    cdStream stream = pictureStream(file);
    cdStgMedium medium{cdMEMTYPE_STREAM, &stream};
    const cdError e = track(CDGetReleasedData(s.source, nullptr, 0, 0, &info, &medium));
    // The file must be closed before it is read again for the conversion, and the descriptor would
    // leak on the failure path below.
    if (file.fd >= 0)
        streamClose(&file); // the camera gave up half-way
    if (failed(e)) {
        s.lastError = CanonErrorText(e);
        return false;
    }
    if (!jpegToBmp(QString::fromLatin1(kJpegFile), QString::fromLatin1(kBmpFile))) {
        s.lastError = QStringLiteral("图像文件创建失败!");
        return false;
    }
    return true;
}

bool DCCanonClose() {
    Driver& s = d();
    s.lastError.clear();
    // The viewfinder works on the open source, so the preview has to end before undoOpen closes
    // it.
    if (s.running)
        stopPreview();
    undoOpen();
    return true;
}

bool DCCanonSave() {
    d().lastError.clear();
    // The dialog reports a settings file it could not write through lastError, which decides the
    // result. Cancelling leaves the text empty and so returns true.
    SettingsDialog().exec();
    return d().lastError.isEmpty();
}

const char* DCCanonErr() {
    static QStringEncoder gbk("GBK");
    // The bytes are kept in the Driver because the caller receives a bare pointer. It stays valid
    // until the next call replaces them.
    d().lastErrorGbk = gbk.encode(d().lastError);
    return d().lastErrorGbk.constData();
}

// Called on the camera's thread, so it just copies and signals. An unusable frame is skipped with
// cdOK, which keeps the viewfinder going.
cdError previewFrame(const void* buffer, std::uint32_t size, std::uint32_t format, void*) {
    // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP, so the fields
    // read below lie inside the buffer.
    if (format != cdVF_FORMAT_BMP || !buffer || size < 54)
        return cdOK;
    Driver& s = d();
    const auto* b = static_cast<const uchar*>(buffer);
    auto u32 = [b](int at) {
        return quint32(b[at]) | quint32(b[at + 1]) << 8 | quint32(b[at + 2]) << 16 |
               quint32(b[at + 3]) << 24;
    };
    // The header gives the start of the pixels at byte 10 and their size at byte 34. For an
    // uncompressed bitmap that size may be 0.
    const quint32 offset = u32(10);
    quint32 bytes = u32(34);
    // Never past the frame the camera handed over, never past the bitmap.
    if (offset >= size)
        return cdOK;
    // A frame of 230454 bytes with offset 54 and size 0 yields 230400 bytes, which is 320 x 240 x
    // 3.
    if (bytes == 0 || bytes > size - offset)
        bytes = size - offset;
    {
        std::lock_guard lock(s.mutex);
        // Drops frames that arrive after a stop, and makes sure the target has its full size
        // before the copy.
        if (!s.running || s.bitmap.size() != kPreviewBytes)
            return cdOK;
        // A shorter frame fills the lower part of the picture, as the rows run bottom-up; the rest
        // keeps the previous frame.
        std::memcpy(s.bitmap.data(), b + offset, std::min<quint32>(bytes, kPreviewBytes));
        s.frameReady = true;
    }
    s.frameArrived.notify_one();
    return cdOK;
}

// Starts the preview in the host's window, or stops it. It returns true on failure too, as errors
// are shown to the user in a message box and not handed to the caller.
bool DCCanonView(void* window, std::int32_t flag) {
    Driver& s = d();
    // Just the low byte of the flag counts: 1 stops, while 0x100 starts.
    const bool stop = (flag & 0xFF) != 0;
    s.window = static_cast<QWidget*>(window);
    {
        std::lock_guard lock(s.mutex);
        // Gives both buffers their full size, which previewFrame insists on, and starts the new
        // preview from black.
        s.bitmap.assign(kPreviewBytes, 0);
        s.display.assign(kPreviewBytes, 0);
    }

    auto errorBox = [&](cdError e) {
        QMessageBox::warning(s.window, QStringLiteral("数码相机"),
                             QString::asprintf("ErrorCode = 0x%08X", e));
        // A failure after CDLockUI would otherwise leave the camera's own controls locked.
        CDUnlockUI(s.source);
        return true;
    };

    if (cdError e = CDLockUI(s.source); failed(e))
        return errorBox(e);
    if (!stop) {
        if (s.painter.joinable())
            endPainter(); // a second start: the first painter ends first
        // Without a window there is no surface, but frames still arrive and previewBitmap can
        // return them.
        if (s.window) {
            s.surface = new PreviewSurface(s.window, s.mutex, s.display);
            s.surface->show();
        }
        // Created here, on the calling thread, because queued calls run on the thread an object
        // lives in. It must exist before the painter starts.
        s.pump = new QObject;
        // Set before the thread and the viewfinder start, or the painter would end at once and the
        // first frames would be dropped.
        s.running = 1;
        s.frameReady = false;
        s.painter = std::thread(painterLoop);
        if (cdError e = CDStartViewfinder(s.source, cdVF_FORMAT_BMP, previewFrame, window);
            failed(e)) {
            endPainter();
            return errorBox(e);
        }
    } else {
        // The painter is ended whether or not the camera agrees to stop, so no thread or surface
        // stays behind.
        if (cdError e = CDTermViewfinder(s.source); failed(e)) {
            endPainter();
            return errorBox(e);
        }
        endPainter();
    }
    if (cdError e = CDUnlockUI(s.source); failed(e))
        return errorBox(e);
    return true;
}

// --- error texts ------------------------------------------------------------------------------

QString CanonErrorText(cdError code) {
    // Builds the text from two parts of the code, the module in bits 24 to 30 and the error in the
    // low 16 bits. 0x02000007 gives module LLSDK and error NOT_SUPPORTED.
    if (code == 0)
        return QStringLiteral("成功完成指定操作!");
    static const char* const modules[] = {nullptr,
                                          "CLIENT",
                                          "LLSDK",
                                          "HLSDK",
                                          "PROPERTY_PARSING",
                                          "VIEW_DEVELOPMENT",
                                          "VIEW_DECODING",
                                          "COLOR_MAPPING",
                                          "PICTURE_COLLECTION",
                                          "SETUP",
                                          "IWRAP",
                                          "PSUSD",
                                          "CDSDK"};
    const quint32 module = (code >> 24) & 0x7F;
    // The range test keeps the null entry at index 0 and numbers past the table from being used;
    // such codes are shown in hex.
    QString text = module >= 1 && module <= 12
                       ? QStringLiteral("模块：") + QLatin1String(modules[module])
                       : QString::asprintf("错误代码：0x%08X", code);
    struct Name {
        quint16 value;
        const char* name;
    };
    // The numbers have gaps, for example at 0x52 and 0xF4, so the table is searched by value and
    // not indexed.
    static const Name names[] = {{0x01, "UNIMPLEMENTED"},
                                 {0x02, "INTERNAL_ERROR"},
                                 {0x03, "MEM_ALLOC_FAILED"},
                                 {0x04, "MEM_FREE_FAILED"},
                                 {0x05, "OPERATION_CANCELLED"},
                                 {0x06, "INCOMPATIBLE_VERSION"},
                                 {0x07, "NOT_SUPPORTED"},
                                 {0x08, "UNEXPECTED_EXCEPTION"},
                                 {0x09, "PROTECTION_VIOLATION"},
                                 {0x0A, "MISSING_SUBCOMPONENT"},
                                 {0x0B, "SELECTION_UNAVAILABLE"},
                                 {0x20, "FILE_IO_ERROR"},
                                 {0x21, "FILE_TOO_MANY_OPEN"},
                                 {0x22, "FILE_NOT_FOUND"},
                                 {0x23, "FILE_OPEN_ERROR"},
                                 {0x24, "FILE_CLOSE_ERROR"},
                                 {0x25, "FILE_SEEK_ERROR"},
                                 {0x26, "FILE_TELL_ERROR"},
                                 {0x27, "FILE_READ_ERROR"},
                                 {0x28, "FILE_WRITE_ERROR"},
                                 {0x29, "FILE_PERMISSION_ERROR"},
                                 {0x2A, "FILE_DISK_FULL_ERROR"},
                                 {0x2B, "FILE_ALREADY_EXISTS"},
                                 {0x2C, "FILE_FORMAT_UNRECOGNIZED"},
                                 {0x2D, "FILE_DATA_CORRUPT"},
                                 {0x2E, "FILE_NAMING_NA"},
                                 {0x40, "DIR_NOT_FOUND"},
                                 {0x41, "DIR_IO_ERROR"},
                                 {0x42, "DIR_ENTRY_NOT_FOUND"},
                                 {0x43, "DIR_ENTRY_EXISTS"},
                                 {0x44, "DIR_NOT_EMPTY"},
                                 {0x50, "PROPERTIES_UNAVAILABLE"},
                                 {0x51, "PROPERTIES_MISMATCH"},
                                 {0x53, "PROPERTIES_NOT_LOADED"},
                                 {0x60, "INVALID_PARAMETER"},
                                 {0x61, "INVALID_HANDLE"},
                                 {0x62, "INVALID_POINTER"},
                                 {0x63, "INVALID_INDEX"},
                                 {0x64, "INVALID_LENGTH"},
                                 {0x65, "INVALID_FN_POINTER"},
                                 {0x66, "INVALID_SORT_FN"},
                                 {0x80, "DEVICE_NOT_FOUND"},
                                 {0x81, "DEVICE_BUSY"},
                                 {0x82, "DEVICE_INVALID"},
                                 {0x83, "DEVICE_EMERGENCY"},
                                 {0x84, "DEVICE_MEMORY_FULL"},
                                 {0x85, "DEVICE_INTERNAL_ERROR"},
                                 {0x86, "DEVICE_INVALID_PARAMETER"},
                                 {0x87, "DEVICE_NO_DISK"},
                                 {0x88, "DEVICE_DISK_ERROR"},
                                 {0x89, "DEVICE_CF_GATE_CHANGED"},
                                 {0x8A, "DEVICE_DIAL_CHANGED"},
                                 {0x8B, "DEVICE_NOT_INSTALLED"},
                                 {0x8C, "DEVICE_STAY_AWAKE"},
                                 {0x8D, "DEVICE_NOT_RELEASED"},
                                 {0xA0, "STREAM_IO_ERROR"},
                                 {0xA1, "STREAM_NOT_OPEN"},
                                 {0xA2, "STREAM_ALREADY_OPEN"},
                                 {0xA3, "STREAM_OPEN_ERROR"},
                                 {0xA4, "STREAM_CLOSE_ERROR"},
                                 {0xA5, "STREAM_SEEK_ERROR"},
                                 {0xA6, "STREAM_TELL_ERROR"},
                                 {0xA7, "STREAM_READ_ERROR"},
                                 {0xA8, "STREAM_WRITE_ERROR"},
                                 {0xA9, "STREAM_PERMISSION_ERROR"},
                                 {0xAA, "STREAM_COULDNT_BEGIN_THREAD"},
                                 {0xAB, "STREAM_BAD_OPTIONS"},
                                 {0xAC, "STREAM_END_OF_STREAM"},
                                 {0xC0, "COMM_PORT_IS_IN_USE"},
                                 {0xC1, "COMM_DISCONNECTED"},
                                 {0xC2, "COMM_DEVICE_INCOMPATIBLE"},
                                 {0xC3, "COMM_BUFFER_FULL"},
                                 {0xC4, "COMM_USB_BUS_ERR"},
                                 {0xD0, "USB_DEVICE_LOCK_ERROR"},
                                 {0xD1, "USB_DEVICE_UNLOCK_ERROR"},
                                 {0xE0, "STI_UNKNOWN_ERROR"},
                                 {0xE1, "STI_INTERNAL_ERROR"},
                                 {0xE2, "STI_DEVICE_CREATE_ERROR"},
                                 {0xE3, "STI_DEVICE_RELEASE_ERROR"},
                                 {0xE4, "DEVICE_NOT_LAUNCHED"},
                                 {0xF0, "ENUM_NA"},
                                 {0xF1, "INVALID_FN_CALL"},
                                 {0xF2, "HANDLE_NOT_FOUND"},
                                 {0xF3, "INVALID_ID"},
                                 {0xF5, "LAST_GENERIC_ERROR_PLUS_ONE"}};
    // Stops the build when an entry is lost or added without adjusting the count.
    static_assert(sizeof names / sizeof names[0] == 85);
    const quint16 value = quint16(code & 0xFFFF);
    for (const Name& n : names)
        if (n.value == value)
            return text + QStringLiteral("    错误：") + QLatin1String(n.name) + QLatin1Char('!');
    // An unknown error shows the whole code, so the module bits can still be read from it.
    return text + QString::asprintf("    错误代码：0x%08X!", code);
}

} // namespace canon
