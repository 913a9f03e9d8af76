#pragma once
// A file for writers that do not look at what write() returns (QPdfWriter): every byte handed
// over is written, or the first failure is kept with its cause for the caller to ask at the
// end. Through QFile such a writer can leave a short file on a full disk without any error:
// the system takes part of a write, and QFile reports a write short by the rest as a success.

#include <QIODevice>
#include <QString>

#include <string>

namespace kel {

class CheckedFile : public QIODevice {
public:
    explicit CheckedFile(const QString& path) : path_(path) {}
    ~CheckedFile() override;

    // Creates or empties the file for writing; any other mode is refused.
    bool open(OpenMode mode) override;
    void close() override;

    // 0 while every byte went to the file, else the errno of the first failure (a failure to
    // open or close included).
    int failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    // Writes out what the buffer holds; false (with failure_ set) when the file refused it.
    bool flushBuffer();

    // A writer may hand over a few bytes at a time: they are gathered and written in blocks.
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    QString path_;
    int fd_ = -1;
    int failure_ = 0;
    std::string buffer_;
};

} // namespace kel
