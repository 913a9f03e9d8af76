#pragma once
// The DC290 driver: the driver contract (open, capture, close, settings, last error) over the
// camera library of Dc290Sdk.h. The camera's take-picture settings are kept raw in
// "DCam290.CFG" and put back, some fields forced, before every shot; the shot is fetched from
// the card, converted to 24-bit pixels, written to "fullimg.bmp" and deleted from the card.
// Every export is called on the host's user-interface thread.

#include "drivers/dc290/Dc290Sdk.h"

#include <QString>

namespace pictal {

bool DC290Open();
bool DC290Cap();
bool DC290Close();
bool DC290Save();
// The last failure text in GBK; valid until the next call into the driver.
const char* DC290Err();

QString lastError();
void setLastError(const QString& text);
sc::SC_Result lastResult();

// The steps whose results are turned into texts; the number is the one of the text
// "Not Defined Return NO!!(n)-%d" a result the step does not know gets.
enum class Step {
    Open = 1,
    ReadSettingsInCapture = 2,
    WriteSettings = 3,
    TakePicture = 4,
    GetNativePicture = 5,
    ProcNativePicture = 6,
    DeletePicture = 7,
    Close = 8,
    ReadSettingsInSave = 9,
};
// The text of a nonzero result of the step (0 gives the empty text).
QString resultText(Step step, sc::SC_Result result);

inline constexpr const char* kSettingsFile = "DCam290.CFG";
inline constexpr const char* kBmpFile = "fullimg.bmp";
inline constexpr int kSettingsFileSize = 356;

} // namespace pictal
