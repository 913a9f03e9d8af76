#pragma once
// libgphoto2 pieces the camera drivers share: finding the cameras on the ports, opening one
// by its model and port, and fetching or removing a picture on it.

#include <QByteArray>

#include <string>
#include <vector>

struct _GPContext;
struct _Camera;

namespace drivers {

struct GphotoDevice {
    std::string model; // as gphoto2's camera list names it, e.g. "Kodak DC4800"
    std::string port;  // e.g. "usb:001,004"
};

// The cameras detected on USB and serial ports; a gphoto2 result (negative: failure).
int gphotoDetect(_GPContext* context, std::vector<GphotoDevice>* devices);
// Opens the camera of that model on that port; on success *camera is initialised and owned by
// the caller (gp_camera_exit and gp_camera_unref).
int gphotoOpen(_GPContext* context, const std::string& model, const std::string& port,
               _Camera** camera);
// The whole file folder/name from the camera.
int gphotoDownload(_GPContext* context, _Camera* camera, const std::string& folder,
                   const std::string& name, QByteArray* data);
// Whether gphoto2's camera list knows the model.
bool gphotoKnowsModel(_GPContext* context, const std::string& model);

} // namespace drivers
