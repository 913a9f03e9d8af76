#pragma once
// Real DC4800 cameras through libgphoto2 (which drives the DC4800 over PTP): every camera
// gphoto2 detects is listed, with model number 6 when gphoto2 names it "Kodak DC4800". A shot
// is taken, downloaded into a file of the temporary folder and removed from the camera's card;
// the picture's bitmap is that file decoded. The shooting properties are kept by the server
// for the camera (gphoto2 offers none of them for this model), so what is put is what is read
// back.

#include "drivers/dc4800/FotrixServer.h"

namespace fotrix::server {

std::shared_ptr<Root> createGphotoRoot();

} // namespace fotrix::server
