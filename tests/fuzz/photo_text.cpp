// The photo text of the exchange files: Base64 that must decode to a JPEG.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "exchange/PhotoText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kel::fuzz::startGuiApplication(); // the JPEG is decoded with Qt's image plugins
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const QByteArray jpeg = kel::TextToJpeg(
            QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
        // What decoded goes out again as the same text's bytes.
        if (kel::TextToJpeg(QString::fromLatin1(kel::JpegToText(jpeg))) != jpeg)
            __builtin_trap();
    } catch (const kel::Error&) {
    }
    return 0;
}
