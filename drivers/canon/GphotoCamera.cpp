/*
 * Drives one real camera at a time through libgphoto2 behind the Canon-style call set, turning
 * gphoto2 results into cdError codes. StartSDK makes the gphoto2 context, EnumDeviceReset fills
 * the list that EnumDeviceNext walks, and OpenSource turns an entry into the open camera that
 * later calls check through needOpen. Release takes a shot and remembers its path on the camera;
 * GetReleasedData downloads it into the caller's stream. The preview runs on its own thread, so
 * settings, capture, download and preview pictures take turns under cameraMutex_, and that thread
 * must be joined before the camera is closed.
 */
#include "drivers/canon/GphotoCamera.h"

#include "drivers/canon/CanonBitmap.h"
#include "drivers/canon/CanonDriver.h"
#include "drivers/common/GphotoDevice.h"

#include <QImage>

#include <gphoto2/gphoto2.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace canon::sdk {

namespace {

// With one camera open at a time, a fixed handle value is enough; needOpen compares against it.
constexpr cdHSource kSource = 0x6F;
constexpr cdHEnum kEnum = 0xE2;

// gphoto2 reports errors as negative numbers, so zero and positive results, such as a count,
// become cdOK.
cdError fromGphoto(int rc) {
    if (rc >= GP_OK)
        return cdOK;
    switch (rc) {
    case GP_ERROR_MODEL_NOT_FOUND:
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_DIRECTORY_NOT_FOUND:
        return moduleLLSDK | cdDEVICE_NOT_FOUND;
    case GP_ERROR_CAMERA_BUSY:
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_IO_LOCK:
        return moduleLLSDK | cdDEVICE_BUSY;
    case GP_ERROR_NOT_SUPPORTED:
        return moduleLLSDK | cdNOT_SUPPORTED;
    case GP_ERROR_BAD_PARAMETERS:
        return moduleLLSDK | cdINVALID_PARAMETER;
    case GP_ERROR_NO_MEMORY:
        return moduleLLSDK | 0x03; // MEM_ALLOC_FAILED
    case GP_ERROR_CANCEL:
        return moduleLLSDK | cdOPERATION_CANCELLED;
    case GP_ERROR_NO_SPACE:
        return moduleLLSDK | 0x84; // DEVICE_MEMORY_FULL
    default:
        // The codes are negative, so this range runs downwards from GP_ERROR_IO. The USB find, USB
        // claim and lock errors lie outside it and have their own cases above.
        if (rc <= GP_ERROR_IO && rc >= GP_ERROR_IO_USB_CLEAR_HALT)
            return moduleLLSDK | cdCOMM_DISCONNECTED;
        return moduleLLSDK | cdDEVICE_INTERNAL_ERROR;
    }
}

// Names are tried from left to right, and the closing nullptr is what ends the search in
// findWidget.
const char* const kZoomNames[] = {"zoom", "zoomposition", nullptr};
const char* const kExposureNames[] = {"exposurecompensation", "exposurecomp", nullptr};
const char* const kFlashNames[] = {"flashcompensation", "flashexposurecompensation", nullptr};

// The first of the names the camera's configuration offers, or nullptr (to be freed).
CameraWidget* findWidget(::Camera* camera, GPContext* context, const char* const* names) {
    for (; *names; ++names) {
        CameraWidget* widget = nullptr;
        if (gp_camera_get_single_config(camera, *names, &widget, context) >= GP_OK)
            return widget;
    }
    return nullptr;
}

// Gives the name a widget was really found under, which may be the second of the alternatives, so
// that it is written back to the same setting. The text belongs to the widget and must be used
// before the widget is freed.
const char* widgetName(CameraWidget* widget) {
    const char* name = nullptr;
    gp_widget_get_name(widget, &name);
    return name;
}

// Exposure values of the spin positions: one position is a third of a stop.
double evOfPosition(int position) {
    return position / 3.0;
}

} // namespace

// The buffer gets its full size once: 54 bytes of BMP file and info headers, then the pixels.
// StartViewfinder fills in the header and the preview thread the rest.
GphotoCamera::GphotoCamera() : frame_(54 + kPreviewBytes) {}

// The order matters: the preview thread uses the camera, the context and frame_, so it is joined
// first, and the context goes last because gp_camera_exit still needs it.
GphotoCamera::~GphotoCamera() {
    stopViewfinder();
    if (camera_) {
        gp_camera_exit(camera_, context_);
        gp_camera_unref(camera_);
    }
    if (detected_)
        gp_list_unref(detected_);
    if (context_)
        gp_context_unref(context_);
}

cdError GphotoCamera::needOpen(cdHSource source) const {
    return camera_ && source == kSource ? cdOK : (moduleCDSDK | cdINVALID_HANDLE);
}

// Calling it again keeps the existing context, so an open camera or a device list made with it
// stays usable.
cdError GphotoCamera::StartSDK(const cdVersionInfo* version, std::uint32_t) {
    if (!version)
        return moduleCDSDK | cdINVALID_POINTER;
    if (!context_)
        context_ = gp_context_new();
    return context_ ? cdOK : (moduleCDSDK | 0x03);
}

// Both pointers are reset after the release, so a second call or the destructor does not release
// them again, and a later StartSDK makes a new context.
cdError GphotoCamera::FinishSDK() {
    if (detected_) {
        gp_list_unref(detected_);
        detected_ = nullptr;
    }
    if (context_) {
        gp_context_unref(context_);
        context_ = nullptr;
    }
    return cdOK;
}

// Searches for cameras afresh and puts the cursor back to the first one. It needs the context from
// StartSDK, and drops the list of an earlier enumeration, so calling it twice without a release in
// between leaks nothing.
cdError GphotoCamera::EnumDeviceReset(std::uint32_t, cdHEnum* handle) {
    if (!context_)
        return moduleCDSDK | cdINVALID_FN_CALL;
    if (detected_)
        gp_list_unref(detected_);
    detected_ = nullptr;
    if (int rc = gp_list_new(&detected_); rc < GP_OK)
        return fromGphoto(rc);
    // The result may be a positive number, so only negative values count as failure.
    const int rc = gp_camera_autodetect(detected_, context_);
    if (rc < GP_OK)
        return fromGphoto(rc);
    enumNext_ = 0;
    *handle = kEnum;
    return cdOK;
}

cdError GphotoCamera::GetDeviceCount(cdHEnum handle, std::uint32_t* count) {
    if (!detected_ || handle != kEnum)
        return moduleCDSDK | cdINVALID_HANDLE;
    // A negative count is an error code; the caller then gets a count of 0 together with the
    // translated error.
    const int n = gp_list_count(detected_);
    *count = n < 0 ? 0 : std::uint32_t(n);
    return n < 0 ? fromGphoto(n) : cdOK;
}

// Hands out the entry at the cursor and moves on; past the last entry it returns cdINVALID_INDEX,
// which ends the caller's loop.
cdError GphotoCamera::EnumDeviceNext(cdHEnum handle, cdSourceInfo* info) {
    if (!detected_ || handle != kEnum)
        return moduleCDSDK | cdINVALID_HANDLE;
    if (enumNext_ >= gp_list_count(detected_))
        return moduleCDSDK | cdINVALID_INDEX;
    const char* model = nullptr;
    const char* port = nullptr;
    gp_list_get_name(detected_, enumNext_, &model);
    gp_list_get_value(detected_, enumNext_, &port);
    ++enumNext_;
    std::memset(info, 0, sizeof *info);
    // OpenSource refuses an entry where this is 0, so a merely zeroed structure cannot be opened.
    info->SurceType = 1;
    // Name is for display and shows "?" for a missing part, while Model and Port are what
    // OpenSource passes on to find the camera again. snprintf cuts long texts to the field and
    // still ends them with a null character.
    std::snprintf(info->Name, sizeof info->Name, "%s (%s)", model ? model : "?", port ? port : "?");
    std::snprintf(info->Model, sizeof info->Model, "%s", model ? model : "");
    std::snprintf(info->Port, sizeof info->Port, "%s", port ? port : "");
    return cdOK;
}

cdError GphotoCamera::EnumDeviceRelease(cdHEnum) {
    if (detected_)
        gp_list_unref(detected_);
    detected_ = nullptr;
    return cdOK;
}

// Opens the camera described by an entry from EnumDeviceNext. A second open without CloseSource
// gets cdDEVICE_BUSY, since there is just one camera_ to hold it.
cdError GphotoCamera::OpenSource(const cdSourceInfo* info, cdHSource* source) {
    if (!context_ || !info || !info->SurceType)
        return moduleLLSDK | cdDEVICE_NOT_FOUND;
    if (camera_)
        return moduleLLSDK | cdDEVICE_BUSY;
    ::Camera* camera = nullptr;
    // A local pointer receives the camera, so after a failed open camera_ is still null and
    // needOpen keeps refusing.
    if (int rc = drivers::gphotoOpen(context_, info->Model, info->Port, &camera); rc < GP_OK)
        return fromGphoto(rc);
    camera_ = camera;
    // The remembered path belongs to the camera opened before; without this reset GetReleasedData
    // would look for it on the new one.
    haveShot_ = false;
    *source = kSource;
    return cdOK;
}

cdError GphotoCamera::CloseSource(cdHSource source) {
    if (cdError e = needOpen(source))
        return e;
    // The preview thread works with camera_, so it has to be finished before the camera is closed
    // and released. After the join nothing else in this class uses the camera concurrently on its
    // own.
    stopViewfinder();
    gp_camera_exit(camera_, context_);
    gp_camera_unref(camera_);
    camera_ = nullptr;
    return cdOK;
}

cdError GphotoCamera::LockUI(cdHSource source) {
    return needOpen(source);
}
cdError GphotoCamera::UnlockUI(cdHSource source) {
    return needOpen(source);
}

// The event callback is not stored, so it is never called.
cdError GphotoCamera::EnterReleaseControl(cdHSource source, cdReleaseEventCallback,
                                          std::uintptr_t) {
    // Canon PowerShots shoot from the computer only in their remote-capture mode.
    return setRemoteCapture(source, 1);
}

cdError GphotoCamera::ExitReleaseControl(cdHSource source) {
    return setRemoteCapture(source, 0);
}

// Does its best only: a camera without the setting, or one that refuses the value, still yields
// cdOK. The sole failure is a source that is not open.
cdError GphotoCamera::setRemoteCapture(cdHSource source, int on) {
    if (cdError e = needOpen(source))
        return e;
    std::lock_guard lock(cameraMutex_);
    const char* const names[] = {"capture", nullptr};
    if (CameraWidget* w = findWidget(camera_, context_, names)) {
        // gphoto2 reads the value through an untyped pointer; for an on/off widget it expects an
        // int, hence the int parameter rather than a bool.
        if (gp_widget_set_value(w, &on) >= GP_OK)
            gp_camera_set_single_config(camera_, "capture", w, context_);
        gp_widget_free(w);
    }
    return cdOK;
}

cdError GphotoCamera::SelectReleaseDataKind(cdHSource source, std::uint32_t) {
    return needOpen(source); // pictures always come to the computer
}

cdError GphotoCamera::SetShootingMode(cdHSource source, std::uint32_t) {
    return needOpen(source);
}

cdError GphotoCamera::SetImageFormatAttribute(cdHSource source, std::uint32_t, std::uint32_t) {
    return needOpen(source); // the camera keeps the picture size it is set to
}

// For a range widget, position counts steps from its minimum: with a minimum of 10 and a step of
// 5, position 3 sets 25. Values beyond the ends are clamped, not refused. A text widget gets the
// position as a decimal number, and a camera without zoom setting reports success.
cdError GphotoCamera::SetZoomPos(cdHSource source, std::int32_t position) {
    if (cdError e = needOpen(source))
        return e;
    std::lock_guard lock(cameraMutex_);
    CameraWidget* w = findWidget(camera_, context_, kZoomNames);
    if (!w)
        return cdOK;
    CameraWidgetType type;
    gp_widget_get_type(w, &type);
    int rc = GP_OK;
    if (type == GP_WIDGET_RANGE) {
        float min = 0, max = 0, step = 1;
        gp_widget_get_range(w, &min, &max, &step);
        // A step of 0 or less counts as 1, here as in the two zoom getters, so that positions
        // convert the same way in both directions.
        float value = min + position * (step > 0 ? step : 1);
        value = std::max(min, std::min(value, max));
        // Range widgets take a pointer to float, whereas text widgets below take the characters
        // themselves; mixing them up would make gphoto2 misread memory.
        rc = gp_widget_set_value(w, &value);
    } else if (type == GP_WIDGET_TEXT) {
        const std::string text = std::to_string(position);
        rc = gp_widget_set_value(w, text.c_str());
    }
    if (rc >= GP_OK)
        rc = gp_camera_set_single_config(camera_, widgetName(w), w, context_);
    // findWidget leaves ownership with the caller, so the widget is freed whether or not the
    // camera accepted the value, and only after widgetName has been used.
    gp_widget_free(w);
    return fromGphoto(rc);
}

// Reverses SetZoomPos: with a minimum of 10 and a step of 5, a value of 25 gives 3. Rounding
// absorbs small float errors that truncation would turn into one step too few. Without a zoom
// setting the answer is 0.
cdError GphotoCamera::GetZoomPos(cdHSource source, std::int32_t* position) {
    if (cdError e = needOpen(source))
        return e;
    std::lock_guard lock(cameraMutex_);
    *position = 0;
    CameraWidget* w = findWidget(camera_, context_, kZoomNames);
    if (!w)
        return cdOK;
    CameraWidgetType type;
    gp_widget_get_type(w, &type);
    if (type == GP_WIDGET_RANGE) {
        float min = 0, max = 0, step = 1, value = 0;
        gp_widget_get_range(w, &min, &max, &step);
        gp_widget_get_value(w, &value);
        *position = std::int32_t(std::lround((value - min) / (step > 0 ? step : 1)));
    } else if (type == GP_WIDGET_TEXT) {
        const char* text = nullptr;
        gp_widget_get_value(w, &text);
        *position = text ? std::atoi(text) : 0;
    }
    // The text read above belongs to the widget, so it is converted before this call.
    gp_widget_free(w);
    return cdOK;
}

// Counts the steps between the ends of the range, so 10 to 50 in steps of 5 gives 8. Optical and
// digital get the same number, as the widget does not tell them apart; both stay 0 when there is
// no range widget.
cdError GphotoCamera::GetMaximumZoomPos(cdHSource source, std::int32_t* optical,
                                        std::int32_t* digital) {
    if (cdError e = needOpen(source))
        return e;
    std::lock_guard lock(cameraMutex_);
    *optical = *digital = 0;
    CameraWidget* w = findWidget(camera_, context_, kZoomNames);
    if (!w)
        return cdOK;
    CameraWidgetType type;
    gp_widget_get_type(w, &type);
    if (type == GP_WIDGET_RANGE) {
        float min = 0, max = 0, step = 1;
        gp_widget_get_range(w, &min, &max, &step);
        *optical = *digital = std::int32_t(std::lround((max - min) / (step > 0 ? step : 1)));
    }
    gp_widget_free(w);
    return cdOK;
}

// Shared by exposure and flash, which differ only in the names searched. The code becomes a spin
// position and then an exposure value, which is fitted to whatever kind of widget the camera
// offers. A code without a position is refused before the camera is asked anything; a camera
// without the setting reports success.
cdError GphotoCamera::setCompensation(const char* const* names, std::uint16_t code) {
    std::lock_guard lock(cameraMutex_);
    int position = 0;
    if (!positionOfCode(code, &position))
        return moduleLLSDK | cdINVALID_PARAMETER;
    const double ev = evOfPosition(position);
    CameraWidget* w = findWidget(camera_, context_, names);
    if (!w)
        return cdOK;
    CameraWidgetType type;
    gp_widget_get_type(w, &type);
    int rc = GP_OK;
    if (type == GP_WIDGET_RANGE) {
        float min = 0, max = 0, step = 1;
        gp_widget_get_range(w, &min, &max, &step);
        // Unlike zoom, the widget's value is taken as the exposure value itself, so no step
        // conversion is done, only clamping.
        float value = std::max(min, std::min(float(ev), max));
        rc = gp_widget_set_value(w, &value);
    } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
        // The choice nearest to the wanted exposure value.
        const char* best = nullptr;
        double distance = 1e9;
        // Position 1 wants 0.33: among "0", "0.3" and "0.7" the distances are 0.33, 0.03 and 0.37,
        // so "0.3" wins. On a tie the earlier choice stays.
        for (int i = 0, n = gp_widget_count_choices(w); i < n; ++i) {
            const char* choice = nullptr;
            if (gp_widget_get_choice(w, i, &choice) < GP_OK || !choice)
                continue;
            char* end = nullptr;
            const double value = std::strtod(choice, &end);
            // strtod leaves end at the start when the text does not begin with a number; such a
            // choice must not count as 0.
            if (end == choice)
                continue;
            if (std::abs(value - ev) < distance) {
                distance = std::abs(value - ev);
                best = choice;
            }
        }
        if (best)
            rc = gp_widget_set_value(w, best);
    }
    if (rc >= GP_OK)
        rc = gp_camera_set_single_config(camera_, widgetName(w), w, context_);
    gp_widget_free(w);
    return fromGphoto(rc);
}

// Reads the exposure value and rounds it to the nearest third of a stop: 0.3 times 3 is 0.9, so
// position 1. A missing setting, or text that does not start with a number, reads as no
// compensation.
cdError GphotoCamera::getCompensation(const char* const* names, std::uint16_t* code) {
    std::lock_guard lock(cameraMutex_);
    *code = 24; // no compensation
    CameraWidget* w = findWidget(camera_, context_, names);
    if (!w)
        return cdOK;
    CameraWidgetType type;
    gp_widget_get_type(w, &type);
    double ev = 0;
    if (type == GP_WIDGET_RANGE) {
        float value = 0;
        gp_widget_get_value(w, &value);
        ev = value;
    } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU || type == GP_WIDGET_TEXT) {
        const char* text = nullptr;
        gp_widget_get_value(w, &text);
        ev = text ? std::strtod(text, nullptr) : 0;
    }
    gp_widget_free(w);
    // Camera text can parse as infinity, NaN or a huge number. Bringing it to a finite value
    // within 10 first keeps the rounding and the conversion to int below well defined.
    if (!std::isfinite(ev) || std::abs(ev) > 10)
        ev = std::clamp(std::isfinite(ev) ? ev : 0.0, -10.0, 10.0);
    // Positions end at 10 either way, so a camera set to 5 EV, position 15, is reported as 10.
    const int position = std::clamp(int(std::lround(ev * 3)), -10, 10);
    codeOfPosition(position, code);
    return cdOK;
}

cdError GphotoCamera::SetExposureComp(cdHSource source, std::uint16_t code) {
    if (cdError e = needOpen(source))
        return e;
    return setCompensation(kExposureNames, code);
}

cdError GphotoCamera::GetExposureComp(cdHSource source, std::uint16_t* code) {
    if (cdError e = needOpen(source))
        return e;
    return getCompensation(kExposureNames, code);
}

// The flash mode is ignored and only the compensation reaches the camera; GetFlashSetting
// accordingly reports a constant mode.
cdError GphotoCamera::SetFlashSetting(cdHSource source, std::uint16_t, std::uint16_t code) {
    if (cdError e = needOpen(source))
        return e;
    return setCompensation(kFlashNames, code);
}

cdError GphotoCamera::GetFlashSetting(cdHSource source, std::uint16_t* mode, std::uint16_t* code) {
    if (cdError e = needOpen(source))
        return e;
    *mode = 1;
    return getCompensation(kFlashNames, code);
}

// Takes the picture before returning, whatever the sync flag says, and makes no progress calls.
// The picture stays on the camera until GetReleasedData fetches it by the path kept here. If the
// capture fails, the previous shot's path is left as it was.
cdError GphotoCamera::Release(cdHSource source, bool, cdProgressCallback, std::uintptr_t,
                              std::uint32_t, std::uint32_t* count) {
    if (cdError e = needOpen(source))
        return e;
    std::lock_guard lock(cameraMutex_);
    CameraFilePath path;
    std::memset(&path, 0, sizeof path);
    const int rc = gp_camera_capture(camera_, GP_CAPTURE_IMAGE, &path, context_);
    if (rc < GP_OK)
        return fromGphoto(rc);
    shotFolder_ = path.folder;
    shotName_ = path.name;
    haveShot_ = true;
    if (count)
        *count = 1;
    return cdOK;
}

// Serves two uses: with a null medium it only describes the shot, otherwise it also downloads it
// to the stream. haveShot_ is not cleared, so the same shot can be fetched again.
cdError GphotoCamera::GetReleasedData(cdHSource source, cdProgressCallback, std::uintptr_t,
                                      std::uint32_t, cdReleaseImageInfo* info,
                                      cdStgMedium* medium) {
    if (cdError e = needOpen(source))
        return e;
    if (!haveShot_)
        return moduleCDSDK | cdDEVICE_NOT_RELEASED;
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->DataType = cdDATA_TYPE_PICTURE;
        // The format is judged by the file name alone, in lower case so that "IMG_0001.JPG" counts
        // as JPEG; other names give format 0.
        const QByteArray name = QByteArray::fromStdString(shotName_).toLower();
        info->Format = name.endsWith(".jpg") || name.endsWith(".jpeg") ? cdFORMAT_JPEG : 0;
    }
    if (!medium)
        return cdOK;
    if (medium->Type != cdMEMTYPE_STREAM || !medium->pStream)
        return moduleCDSDK | cdINVALID_PARAMETER;
    // Held through the whole transfer, so the preview pauses until the download is finished.
    std::lock_guard lock(cameraMutex_);
    CameraFile* file = nullptr;
    int rc = gp_file_new(&file);
    if (rc >= GP_OK)
        rc = gp_camera_file_get(camera_, shotFolder_.c_str(), shotName_.c_str(),
                                GP_FILE_TYPE_NORMAL, file, context_);
    const char* data = nullptr;
    unsigned long size = 0;
    if (rc >= GP_OK)
        rc = gp_file_get_data_and_size(file, &data, &size);
    cdError result = fromGphoto(rc);
    if (rc >= GP_OK) {
        cdStream& s = *medium->pStream;
        result = s.Open(s.contextH, 2);
        while (!result && size > 0) {
            // chunk goes in as the bytes offered and comes back as the bytes taken, and the loop
            // advances by the latter. If all are taken, 150000 bytes go out as 65536, 65536 and
            // 18928.
            std::uint32_t chunk = std::uint32_t(std::min<unsigned long>(size, 65536));
            result = s.Write(s.contextH, data, &chunk);
            // A stream that takes nothing without reporting an error would otherwise keep this
            // loop running forever.
            if (!result && chunk == 0)
                result = moduleCDSDK | cdSTREAM_IO_ERROR;
            data += chunk;
            size -= chunk;
        }
        const cdError closed = s.Close(s.contextH);
        // The first error is the one returned; the result of Close counts only if everything
        // before it succeeded.
        if (!result)
            result = closed;
    }
    // data points into this file object, so it may be released only after the last write.
    if (file)
        gp_file_unref(file);
    return result;
}

// Starts a thread that calls back with BMP frames, whatever format was asked for. The callback
// runs on that thread and gets frame_ itself, which the next frame overwrites, so it must copy
// what it keeps. It must not stop the viewfinder, as the thread would then join itself.
cdError GphotoCamera::StartViewfinder(cdHSource source, std::uint32_t format,
                                      cdViewfinderCallback callback, void* context) {
    if (cdError e = needOpen(source))
        return e;
    if (!callback)
        return moduleCDSDK | cdINVALID_FN_POINTER;
    // An earlier thread must be joined first: it writes to frame_, and assigning to a running
    // std::thread ends the program. It also sets stopping_, so the flag can be cleared only
    // afterwards.
    stopViewfinder();
    stopping_ = false;
    // The frame's header is the same every time; only its pixels change.
    const QByteArray header =
        canon::bmpFileImage(QImage(kPreviewWidth, kPreviewHeight, QImage::Format_BGR888)).left(54);
    std::memcpy(frame_.data(), header.constData(), 54);
    viewfinder_ = std::thread([this, callback, context] {
        int failures = 0;
        // Only failures in a row count, as a good picture resets them. Twenty of them mean at
        // least 4 seconds of pauses, then the thread ends on its own; it remains joinable until
        // stopViewfinder.
        while (!stopping_ && failures < 20) {
            QImage picture;
            {
                // The lock covers fetching and decoding, which reads memory owned by file.
                // Scaling, the callback and the pauses run without it, so that zoom or capture
                // calls get their turn between frames.
                std::lock_guard lock(cameraMutex_);
                CameraFile* file = nullptr;
                int rc = gp_file_new(&file);
                if (rc >= GP_OK)
                    rc = gp_camera_capture_preview(camera_, file, context_);
                const char* data = nullptr;
                unsigned long size = 0;
                if (rc >= GP_OK && gp_file_get_data_and_size(file, &data, &size) >= GP_OK)
                    picture.loadFromData(reinterpret_cast<const uchar*>(data), int(size));
                if (file)
                    gp_file_unref(file);
            }
            if (picture.isNull()) {
                ++failures;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            failures = 0;
            const QImage scaled = picture.scaled(kPreviewWidth, kPreviewHeight)
                                      .convertToFormat(QImage::Format_BGR888);
            const std::size_t row = kPreviewWidth * 3;
            // BMP stores the bottom row first: row 0 of a 320 x 240 picture goes to offset 54 +
            // 960 * 239, the last row directly after the header. A row of 960 bytes is a multiple
            // of 4 and needs no padding.
            for (int y = 0; y < kPreviewHeight; ++y)
                std::memcpy(frame_.data() + 54 + row * (kPreviewHeight - 1 - y),
                            scaled.constScanLine(y), row);
            callback(frame_.data(), std::uint32_t(frame_.size()), cdVF_FORMAT_BMP, context);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    return cdOK;
}

cdError GphotoCamera::TermViewfinder(cdHSource source) {
    if (cdError e = needOpen(source))
        return e;
    stopViewfinder();
    return cdOK;
}

// Does nothing harmful when no preview runs. The join can take as long as the current picture,
// callback and pause. Never call it with cameraMutex_ held: the thread may be waiting for that
// lock and would never finish.
void GphotoCamera::stopViewfinder() {
    stopping_ = true;
    if (viewfinder_.joinable())
        viewfinder_.join();
}

} // namespace canon::sdk
