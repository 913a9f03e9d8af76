/*
 * Wraps the libgphoto2 calls for finding, opening and reading cameras. Results stay gphoto2 codes,
 * where anything below GP_OK is a failure. In gphotoOpen and gphotoDownload each step runs only
 * while rc is still good, so the first error falls through to the shared cleanup and is returned.
 */
#include "drivers/common/GphotoDevice.h"

#include <gphoto2/gphoto2.h>

#include <limits>

namespace drivers {

int gphotoDetect(GPContext* context, std::vector<GphotoDevice>* devices) {
    devices->clear();
    CameraList* list = nullptr;
    int rc = gp_list_new(&list);
    if (rc < GP_OK)
        return rc;
    rc = gp_camera_autodetect(list, context);
    // A failed detection makes n 0, so the device list stays empty and the list is still released
    // below.
    for (int i = 0, n = rc < GP_OK ? 0 : gp_list_count(list); i < n; ++i) {
        const char* model = nullptr;
        const char* port = nullptr;
        gp_list_get_name(list, i, &model);
        gp_list_get_value(list, i, &port);
        // A std::string must not be built from a null pointer, so missing text becomes empty. The
        // strings are copies and outlive the list.
        devices->push_back({model ? model : "", port ? port : ""});
    }
    gp_list_unref(list);
    return rc;
}

// Hands the camera over through out only on full success; on failure out is left untouched and
// nothing remains for the caller to release.
int gphotoOpen(GPContext* context, const std::string& model, const std::string& port,
               ::Camera** out) {
    ::Camera* camera = nullptr;
    if (int rc = gp_camera_new(&camera); rc < GP_OK)
        return rc;
    CameraAbilitiesList* abilities = nullptr;
    GPPortInfoList* ports = nullptr;
    int rc = gp_abilities_list_new(&abilities);
    if (rc >= GP_OK)
        rc = gp_abilities_list_load(abilities, context);
    if (rc >= GP_OK) {
        // The lookup returns either an index or a negative error, and the error is passed on as
        // rc.
        const int index = gp_abilities_list_lookup_model(abilities, model.c_str());
        CameraAbilities a;
        rc = index < GP_OK ? index : gp_abilities_list_get_abilities(abilities, index, &a);
        if (rc >= GP_OK)
            rc = gp_camera_set_abilities(camera, a);
    }
    if (rc >= GP_OK)
        rc = gp_port_info_list_new(&ports);
    if (rc >= GP_OK)
        rc = gp_port_info_list_load(ports);
    if (rc >= GP_OK) {
        const int index = gp_port_info_list_lookup_path(ports, port.c_str());
        GPPortInfo info;
        rc = index < GP_OK ? index : gp_port_info_list_get_info(ports, index, &info);
        if (rc >= GP_OK)
            rc = gp_camera_set_port_info(camera, info);
    }
    // Model and port must be set before this, since init uses them to pick the driver and connect.
    if (rc >= GP_OK)
        rc = gp_camera_init(camera, context);
    // The pointer is still null if an earlier step failed before the list was made.
    if (ports)
        gp_port_info_list_free(ports);
    if (abilities)
        gp_abilities_list_free(abilities);
    if (rc < GP_OK) {
        gp_camera_unref(camera);
        return rc;
    }
    *out = camera;
    return GP_OK;
}

int gphotoDownload(GPContext* context, ::Camera* camera, const std::string& folder,
                   const std::string& name, QByteArray* data) {
    CameraFile* file = nullptr;
    int rc = gp_file_new(&file);
    if (rc >= GP_OK)
        rc = gp_camera_file_get(camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, file,
                                context);
    const char* bytes = nullptr;
    unsigned long size = 0;
    if (rc >= GP_OK)
        rc = gp_file_get_data_and_size(file, &bytes, &size);
    if (rc >= GP_OK) {
        // A larger file is refused rather than copied. The bytes belong to file, so the copy has
        // to be made before the unref below.
        if (size > static_cast<unsigned long>(std::numeric_limits<int>::max()))
            rc = GP_ERROR_NO_MEMORY;
        else
            *data = QByteArray(bytes, qsizetype(size));
    }
    if (file)
        gp_file_unref(file);
    return rc;
}

// Needs no connected camera; a failure to create or load the list also reads as false.
bool gphotoKnowsModel(GPContext* context, const std::string& model) {
    CameraAbilitiesList* abilities = nullptr;
    if (gp_abilities_list_new(&abilities) < GP_OK)
        return false;
    const bool known = gp_abilities_list_load(abilities, context) >= GP_OK &&
                       gp_abilities_list_lookup_model(abilities, model.c_str()) >= GP_OK;
    gp_abilities_list_free(abilities);
    return known;
}

} // namespace drivers
