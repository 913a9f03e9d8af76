// The mapping file of issued data (conf/webtodata).
#include "FuzzSupport.h"

#include "common/Error.h"
#include "exchange/IssuedData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const kel::WebMapping m =
            kel::ReadWebMapping(kel::fuzz::inputFile(data, size, QStringLiteral("webtodata")));
        // A mapping that is accepted must hold as many elements as columns. Refusing the file with
        // kel::Error is a valid answer; unequal counts trap.
        if (m.elements.size() != m.columns.size())
            __builtin_trap();
    } catch (const kel::Error&) {
    }
    return 0;
}
