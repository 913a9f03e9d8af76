/*
 * A worker thread fills ready_ with unpacked pieces and next hands them out in order, while
 * emptied buffers return through spare_. mutex_ guards the queues, flags and error_, and changed_
 * wakes either side.
 */
#include "exchange/UnpackAhead.h"

#include "common/Error.h"

#include <zip.h>

namespace kel {

// thread_ is declared last in the class, so every other member is built before run starts using
// it.
UnpackAhead::UnpackAhead(zip_file* file, QString failure)
    : file_(file), failure_(std::move(failure)), thread_([this] { run(); }) {}

UnpackAhead::~UnpackAhead() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void UnpackAhead::run() {
    for (;;) {
        std::string piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || ready_.size() < kAhead; });
            if (stopped_)
                return;
            if (!spare_.empty()) {
                piece = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        // Unpacking runs without the lock, so next can take waiting pieces meanwhile.
        piece.resize(kPieceBytes);
        const zip_int64_t got = zip_fread(file_, piece.data(), piece.size());
        std::lock_guard lock(mutex_);
        if (got < 0)
            error_ = failure_ + QString::fromLocal8Bit(zip_file_strerror(file_)) + QLatin1Char(')');
        if (got <= 0) {
            finished_ = true;
            changed_.notify_all();
            return;
        }
        piece.resize(size_t(got));
        ready_.push_back(std::move(piece));
        changed_.notify_all();
    }
}

bool UnpackAhead::next(std::string& piece) {
    std::unique_lock lock(mutex_);
    if (piece.capacity() >= kPieceBytes)
        spare_.push_back(std::move(piece));
    changed_.notify_all();
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    // The error is raised only once the queue is empty: pieces unpacked before the damage are
    // still delivered.
    if (ready_.empty()) {
        if (!error_.isEmpty())
            throw Error(error_);
        return false;
    }
    piece = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return true;
}

} // namespace kel
