// The workbook reader on any file: an .xlsx package, an .xls file (read in a child process),
// or neither. A refusal is the reader's answer; anything else that escapes is a finding.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "exchange/WorkbookReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The program's own limits: an input that takes longer than libFuzzer's timeout, or more
    // memory than its limit, is a finding.
    try {
        kel::readWorkbook(kel::fuzz::inputFile(data, size, QStringLiteral("input.xlsx")));
    } catch (const kel::Error&) {
    }
    return 0;
}
