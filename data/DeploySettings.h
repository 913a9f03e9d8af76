#pragma once
// The two deployment secrets: the database password (the SQLCipher key of the working
// database and of every copy) and the package password of the exchanged ZIP packages.
// They live in conf/deploy.ini (mode 0600), which is created with the reference
// deployment's values when missing. Never log or show them.

#include <QString>

namespace kel {

struct DeploySettings {
    QString databasePassword;
    QString PackagePassword;

    // Reads <appDir>/conf/deploy.ini, creating it (and conf/) when missing.
    static DeploySettings load(const QString& appDir);
};

} // namespace kel
