// The conf/yx reader (universities and their departments).
#include "FuzzSupport.h"

#include "admin/DepartmentFile.h"
#include "common/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kel::LoadDepartmentFile(kel::fuzz::inputFile(data, size, QStringLiteral("yx")));
    } catch (const kel::Error&) {
    }
    return 0;
}
