#pragma once
// A small file system of its own (tmpfs) mounted on a folder for one test, so that a program
// can be made to meet a full disk at a chosen point. Mounting needs root: where the tests do
// not run as root, or the system refuses, the disk is not mounted and the test says so.

#include <QString>

namespace kel::test {

class SmallDisk {
public:
    // Mounts a tmpfs of sizeKib on folder (created when missing).
    SmallDisk(const QString& folder, int sizeKib);
    ~SmallDisk(); // unmounts; what was on it is gone
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted: for the test's skip message.
    const QString& whyNot() const { return whyNot_; }
    // Fills the disk with a file of its own until no more than bytes are free (false when it
    // could not). Called again, it first gives back what it had filled.
    bool leaveFree(qint64 bytes);
    qint64 freeBytes() const;

private:
    QString folder_;
    bool mounted_ = false;
    QString whyNot_;
};

} // namespace kel::test
