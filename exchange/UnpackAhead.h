#pragma once
// Unpacks one member of an archive on a thread of its own while the caller works on the
// pieces that came before: on two cores the inflating and the parsing of a large workbook
// part overlap. At most a few pieces wait, so the memory stays that of those pieces however
// large the member.

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct zip_file;

namespace kel {

class UnpackAhead {
public:
    // file stays the caller's, open until this object is gone; failure names the member in
    // the error a damaged member gives.
    UnpackAhead(zip_file* file, QString failure);
    ~UnpackAhead(); // stops the unpacking and waits for its thread
    UnpackAhead(const UnpackAhead&) = delete;
    UnpackAhead& operator=(const UnpackAhead&) = delete;

    // The next piece in place of piece (whose buffer goes back to the unpacking); false at the
    // member's end. Throws Error when the member turned out damaged.
    bool next(std::string& piece);

private:
    void run();

    static constexpr size_t kPieceBytes = 256 * 1024;
    static constexpr size_t kAhead = 3;

    zip_file* file_;
    QString failure_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> ready_;
    std::vector<std::string> spare_;
    bool finished_ = false; // the unpacking reached the end or failed
    bool stopped_ = false;  // the caller wants no more
    QString error_;
    std::thread thread_;
};

} // namespace kel
