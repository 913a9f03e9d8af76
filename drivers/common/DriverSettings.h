#pragma once
// Where the camera drivers find their settings: the host's program folder and its CapCfg.ini,
// read with the program's own INI rules. A camera's section names its backend ("Camera"); a
// simulated camera is also told "Picture" (a JPEG to shoot instead of the bundled portrait,
// relative to the program folder) and "Fail", the calls that are to fail: CALL[#n]:CODE
// entries separated by "," or ";" (n counts the calls, 0 or none meaning every call).

#include <QByteArray>
#include <QString>
#include <QVector>

namespace drivers {

// The program folder, by the host's own rule: VERIDAN_HOME when set, else the executable's.
QString programFolder();
QString capCfgPath();

QString cameraSetting(const QString& capCfg, const QString& section, const QString& key);

struct PlannedFailure {
    QString call;
    int nth = 0;
    QString code; // as written; each camera reads it as its own result type
};
QVector<PlannedFailure> plannedFailures(const QString& capCfg, const QString& section);

// The picture of "Picture", or empty when none is named or it cannot be read.
QByteArray simulatedPicture(const QString& capCfg, const QString& section);

} // namespace drivers
