#pragma once
// The two deployment secrets: the database password (the SQLCipher key of the working
// database and of every copy) and the package password of the exchanged ZIP packages.
// They live in conf/deploy.ini (mode 0600), which a new program folder gets with the
// reference deployment's values. Never log or show them.

#include <QString>

namespace kel {

struct DeploySettings {
    QString databasePassword;
    QString PackagePassword;

    // Reads <appDir>/conf/deploy.ini. createWhenMissing (a new program folder, whose
    // database is about to be created): a missing file is written with the reference values.
    // Otherwise a missing, unreadable, empty or garbled file throws Error
    // ("无法读取 conf/deploy.ini：" + the cause): falling back to the shipped secrets would
    // only make the database look foreign. A file others may read is reported once and made
    // owner-only.
    static DeploySettings load(const QString& appDir, bool createWhenMissing = false);
};

} // namespace kel
