#pragma once
// Where the camera server leaves the full-size picture of a shot: a folder of the server's own
// (readable by this user only), not the shared temporary folder. A shot the driver could not
// finish stays there only until the next shot or until the server goes (at close).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace fotrix::server {

class ShotFolder {
public:
    // Writes the picture as a new file and gives its path; empty when it cannot be written.
    // Pictures of earlier shots still there are removed first.
    QString write(const QByteArray& jpeg);

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace fotrix::server
