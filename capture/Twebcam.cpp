/*
 * Runs a GStreamer pipeline from a camera or test source and turns its frames into QImages and
 * JPEG photos. StartCam builds source, converter, format filter and appsink, and keeps the
 * pipeline only once it is playing. The window polls takeFrame for its live picture, which also
 * remembers the frame in last_ so that TakePhoto has something to use when no newer one is
 * waiting. TakePhoto needs a running camera, a file name and a positive size. StopCam, also called
 * by the destructor, drops the pipeline and the remembered frame.
 */
#include "capture/Twebcam.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/IniFile.h"

#include <QDir>
#include <QSaveFile>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <mutex>

namespace kel {

namespace {

// How long the camera may take to start, or to send the first frame of a photo.
constexpr GstClockTime kStartWait = 5 * GST_SECOND;
constexpr GstClockTime kFrameWait = 3 * GST_SECOND;

// Initialises the library once per process. The failure text is kept and thrown outside call_once,
// because an exception inside it would leave the flag unset and run the initialisation again; this
// way later calls report the same reason.
void initGStreamer() {
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = error ? QString::fromUtf8(error->message) : QStringLiteral("未知原因");
            g_clear_error(&error);
        }
    });
    if (!failure.isEmpty())
        throw Error(QStringLiteral("无法初始化 GStreamer：") + failure);
}

// The element comes back with a floating reference, so the caller must put it into a bin or
// release it.
GstElement* makeElement(const char* factory) {
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (!e)
        throw Error(QStringLiteral("缺少 GStreamer 组件 %1，请安装 gstreamer1.0-plugins-base "
                                   "和 gstreamer1.0-plugins-good")
                        .arg(QLatin1String(factory)));
    return e;
}

// Gives a null image when the sample has no buffer or caps, or cannot be mapped or understood as
// raw video.
QImage sampleToImage(GstSample* sample) {
    QImage image;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps))
        return image;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return image;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    // The sizes are checked before the memory is wrapped: 640 × 480 needs a stride of at least
    // 2560 bytes and, at that stride, 1228800 mapped bytes. The copy is needed because this QImage
    // constructor only points at the mapped data, which is gone after the unmap.
    if (width > 0 && height > 0 && stride >= width * 4 && map.size >= gsize(stride) * gsize(height))
        image = QImage(map.data, width, height, stride, QImage::Format_RGB32).copy();
    gst_buffer_unmap(buffer, &map);
    return image;
}

// The largest part of image with the proportions of size, from its middle, scaled to size.
QImage photoOf(const QImage& frame, const QSize& size) {
    // 64-bit values keep the products below from overflowing int. The size must be positive, as
    // both its sides serve as divisors; TakePhoto checks that.
    const qint64 w = frame.width(), h = frame.height();
    QRect part(0, 0, int(w), int(h));
    // Compares the proportions by cross-multiplying, without fractions. A 640 × 480 frame for a
    // 114 × 156 photo gives 99840 > 54720, so it is too wide: partWidth is 54720 / 156 = 350, cut
    // from x = 145 at full height.
    if (w * size.height() > h * size.width()) {
        const int partWidth = int(h * size.width() / size.height());
        part = QRect(int((w - partWidth) / 2), 0, partWidth, int(h));
    } else {
        const int partHeight = int(w * size.height() / size.width());
        part = QRect(0, int((h - partHeight) / 2), int(w), partHeight);
    }
    // Rounding leaves the part slightly off the exact proportions; ignoring the aspect ratio makes
    // the result exactly the asked size.
    return frame.copy(part).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// GStreamer's messages are English; the causes an operator can act on are said in Chinese,
// others keep GStreamer's words after a Chinese lead.
QString causeOf(const GError& error) {
    // Error codes are numbered separately in each domain, so the domain is compared before the
    // code is read.
    if (error.domain == GST_RESOURCE_ERROR) {
        switch (error.code) {
        case GST_RESOURCE_ERROR_NOT_FOUND:
            return QStringLiteral("找不到该设备，请检查摄像头是否已连接");
        case GST_RESOURCE_ERROR_BUSY:
            return QStringLiteral("摄像头正被其他程序使用");
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_WRITE:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
            return QStringLiteral("无法打开该设备（没有访问权限，或不是摄像头）");
        case GST_RESOURCE_ERROR_SETTINGS:
            return QStringLiteral("该设备不是可用的摄像头，或不支持所需的图像格式");
        case GST_RESOURCE_ERROR_READ:
            return QStringLiteral("无法从摄像头读取图像");
        default:
            break;
        }
    }
    if (error.domain == GST_STREAM_ERROR || error.domain == GST_CORE_ERROR) {
        if (error.code == GST_STREAM_ERROR_FORMAT ||
            (error.domain == GST_CORE_ERROR && error.code == GST_CORE_ERROR_NEGOTIATION))
            return QStringLiteral("摄像头不支持所需的图像格式");
    }
    return QStringLiteral("摄像头报告错误（%1）").arg(QString::fromUtf8(error.message));
}

} // namespace

// Owns the pipeline and, through it, the elements. It must go to the NULL state before the last
// reference is dropped, which also makes the source give the device back.
struct Twebcam::Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr; // owned by the pipeline

    ~Pipeline() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    // The text of the first error the pipeline posted, or empty.
    QString error() const {
        QString text;
        GstBus* bus = gst_element_get_bus(pipeline);
        // Empties the bus but keeps the first error; messages of other types are discarded on the
        // way. A second call therefore reports only errors posted since.
        while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            if (text.isEmpty()) {
                GError* error = nullptr;
                gst_message_parse_error(m, &error, nullptr);
                if (error)
                    text = causeOf(*error);
                g_clear_error(&error);
            }
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        return text;
    }
};

// Defined here because the unique_ptr member needs the complete Pipeline type, which the header
// only declares.
Twebcam::Twebcam() = default;

Twebcam::~Twebcam() {
    StopCam();
}

bool Twebcam::running() const {
    return pipeline_ != nullptr;
}

// Everything is built in the local p, so a throw at any step shuts down and frees the half-made
// pipeline while pipeline_ stays empty.
void Twebcam::StartCam() {
    if (pipeline_)
        return;
    initGStreamer();
    const QString ini = AppFile(QStringLiteral("CapCfg.ini"));
    const bool test = ReadIniString(ini, QStringLiteral("Webcam"), QStringLiteral("Source"))
                          .trimmed()
                          .compare(QLatin1String("test"), Qt::CaseInsensitive) == 0;
    QString device =
        ReadIniString(ini, QStringLiteral("Webcam"), QStringLiteral("Device")).trimmed();
    if (device.isEmpty())
        device = QStringLiteral("/dev/video0");

    auto p = std::make_unique<Pipeline>();
    // Turns the floating reference into an owned one, which ~Pipeline gives back.
    p->pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("webcam")));
    // Elements are made one by one (no pipeline text), so a setting is only ever a value.
    GstElement* elements[4] = {};
    try {
        elements[0] = makeElement(test ? "videotestsrc" : "v4l2src");
        elements[1] = makeElement("videoconvert");
        elements[2] = makeElement("capsfilter");
        elements[3] = makeElement("appsink");
    } catch (...) {
        // No bin owns the elements yet, so those already made are released by hand; the ones not
        // reached are still null.
        for (GstElement* e : elements)
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        throw;
    }
    // A live test source paces its frames like a camera; with "sync" off at the sink it would
    // otherwise produce them as fast as it can.
    if (test)
        g_object_set(elements[0], "is-live", TRUE, nullptr);
    else
        g_object_set(elements[0], "device", device.toLocal8Bit().constData(), nullptr);
    // BGRx in memory is the layout of QImage::Format_RGB32.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    g_object_set(elements[2], "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Only the newest frame is kept: the window shows it, a photo takes it.
    g_object_set(elements[3], "max-buffers", 1u, "drop", TRUE, "sync", FALSE, nullptr);
    // From here the bin owns the elements, and p->sink is just a borrowed pointer.
    gst_bin_add_many(GST_BIN(p->pipeline), elements[0], elements[1], elements[2], elements[3],
                     nullptr);
    p->sink = elements[3];
    if (!gst_element_link_many(elements[0], elements[1], elements[2], elements[3], nullptr))
        throw Error(QStringLiteral("无法建立摄像头的视频管道"));

    const GstStateChangeReturn started = gst_element_set_state(p->pipeline, GST_STATE_PLAYING);
    GstStateChangeReturn state = started;
    // The change to PLAYING may finish in the background, so this waits for its outcome, at most
    // kStartWait. ASYNC afterwards means the time ran out; a live source may answer NO_PREROLL,
    // which counts as started.
    if (started != GST_STATE_CHANGE_FAILURE)
        state = gst_element_get_state(p->pipeline, nullptr, nullptr, kStartWait);
    if (state == GST_STATE_CHANGE_FAILURE || state == GST_STATE_CHANGE_ASYNC) {
        // Read before the throw, as the bus goes away together with p.
        QString why = p->error();
        if (why.isEmpty())
            why = state == GST_STATE_CHANGE_ASYNC ? QStringLiteral("摄像头没有响应")
                                                  : QStringLiteral("未知原因");
        throw Error(
            QStringLiteral("无法打开摄像头%1：%2")
                .arg(test ? QStringLiteral("（测试画面）") : QStringLiteral(" ") + device, why));
    }
    pipeline_ = std::move(p);
    // A photo must not fall back on a frame from an earlier run.
    last_ = QImage();
}

void Twebcam::StopCam() {
    pipeline_.reset();
    last_ = QImage();
}

QImage Twebcam::newestFrame(bool wait) {
    if (!pipeline_)
        return QImage();
    // With a zero timeout the call returns at once. A pulled sample leaves the queue and belongs
    // to the caller, hence the unref once the pixels are copied.
    GstSample* sample =
        gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline_->sink), wait ? kFrameWait : 0);
    if (!sample)
        return QImage();
    QImage image = sampleToImage(sample);
    gst_sample_unref(sample);
    return image;
}

// A poll that finds nothing leaves last_ alone, so it keeps the latest frame seen.
QImage Twebcam::takeFrame() {
    QImage frame = newestFrame(false);
    if (!frame.isNull())
        last_ = frame;
    return frame;
}

void Twebcam::TakePhoto() {
    if (!pipeline_)
        throw Error(QStringLiteral("摄像头没有打开"));
    if (fileName_.isEmpty())
        throw Error(QStringLiteral("没有设置照片的文件名"));
    if (picSize_.width() <= 0 || picSize_.height() <= 0)
        throw Error(
            QStringLiteral("照片大小 %1 × %2 无效").arg(picSize_.width()).arg(picSize_.height()));
    // Tries a waiting frame first, then the one last seen, which is the usual case right after the
    // window has polled. Only when neither exists, as just after the start, does it wait up to
    // kFrameWait.
    QImage frame = takeFrame();
    if (frame.isNull())
        frame = last_;
    if (frame.isNull()) {
        frame = newestFrame(true);
        last_ = frame;
    }
    if (frame.isNull()) {
        const QString why = pipeline_->error();
        throw Error(QStringLiteral("摄像头没有送来画面") +
                    (why.isEmpty() ? QString() : QStringLiteral("：") + why));
    }
    const QString path = fileName_ + QStringLiteral(".jpg");
    // Written whole or not at all: a failed photo leaves the earlier one in place.
    QSaveFile file(path);
    // The steps run in order and stop at the first failure; the target is replaced only by commit.
    if (!file.open(QIODevice::WriteOnly) || !photoOf(frame, picSize_).save(&file, "JPG", 90) ||
        !file.commit())
        throw Error(QStringLiteral("无法保存照片 %1：%2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// Position and caption are merely stored for the window to read back; capturing does not use them.
void Twebcam::SetPosition(int x, int y) {
    position_ = QPoint(x, y);
}

void Twebcam::SetCaption(const QString& text) {
    caption_ = text;
}

// Any size is accepted here; TakePhoto refuses one that is not positive.
void Twebcam::SetPicSize(int width, int height) {
    picSize_ = QSize(width, height);
}

void Twebcam::SetFileName(const QString& pathWithoutExtension) {
    fileName_ = pathWithoutExtension;
}

} // namespace kel
