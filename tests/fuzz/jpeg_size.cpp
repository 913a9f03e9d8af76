// The size check of a photo being imported, on any bytes.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "common/PhotoCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kel::fuzz::startGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kel::checkPicData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                          {114, 156, 200});
    } catch (const kel::Error&) {
    }
    return 0;
}
