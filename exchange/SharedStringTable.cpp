#include "exchange/SharedStringTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kel {

SharedStringTable::SharedStringTable(std::int64_t maxStrings)
    : maxStrings_(std::max<std::int64_t>(maxStrings, 0)),
      blocks_(std::make_unique<std::unique_ptr<char[]>[]>(kMaxBlocks)),
      chunks_(std::make_unique<std::unique_ptr<std::uint32_t[]>[]>(
          std::size_t(maxStrings_ / std::int64_t(kChunkSize)) + 1)) {}

SharedStringTable::~SharedStringTable() = default;

void SharedStringTable::add(std::string_view utf8) {
    if (abandoned_.load(std::memory_order_relaxed))
        throw Abandoned{};
    const std::int64_t index = count_.load(std::memory_order_relaxed);
    if (index >= maxStrings_)
        throw std::length_error("too many shared strings");
    if (utf8.size() > kLongestString)
        throw std::length_error("shared string too long");
    // A string never straddles two blocks, and every offset stays below the block's size.
    if (blockCount_ == 0 || used_ + utf8.size() >= kBlockBytes) {
        if (blockCount_ == kMaxBlocks)
            throw std::length_error("shared-string table over 4 GB");
        blocks_[blockCount_++] = std::make_unique_for_overwrite<char[]>(kBlockBytes);
        used_ = 0;
    }
    const std::size_t chunk = std::size_t(index) >> kChunkBits;
    if (!chunks_[chunk])
        chunks_[chunk] = std::make_unique_for_overwrite<std::uint32_t[]>(kChunkSize);
    if (!utf8.empty())
        std::memcpy(blocks_[blockCount_ - 1].get() + used_, utf8.data(), utf8.size());
    used_ += std::uint32_t(utf8.size());
    chunks_[chunk][std::size_t(index) & (kChunkSize - 1)] =
        std::uint32_t(blockCount_ - 1) << kBlockBits | used_;
    // Published after its bytes. Whether a reader waits is looked at every few strings only
    // (the fence it needs costs more than adding a short string): a waiting reader wants a
    // whole batch, and finish() wakes it at the end (see waitFor for the order).
    count_.store(index + 1, std::memory_order_release);
    if (((index + 1) & (kWakeEvery - 1)) == 0) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (waiting_.load(std::memory_order_acquire) && // and the wanted stored before it
            index + 1 > wanted_.load(std::memory_order_relaxed)) {
            const std::lock_guard<std::mutex> lock(mutex_);
            added_.notify_all();
        }
    }
}

void SharedStringTable::finish(std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    failure_ = std::move(failure);
    added_.notify_all();
}

bool SharedStringTable::waitFor(std::int64_t index) const {
    if (index < seen_)
        return true; // its bytes were acquired with the count that showed it
    seen_ = count_.load(std::memory_order_acquire);
    if (index < seen_)
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // A reader that caught up waits for a batch of strings, not the one: woken for each, it
    // would spend more on waking than on reading.
    const std::int64_t wanted = index + kBatch;
    wanted_.store(wanted, std::memory_order_seq_cst);
    // Said to be waiting before the count is looked at again: the writer either sees the
    // flag at its first look after publishing past wanted (and wakes this), or published
    // before it is set (and the look finds the strings).
    waiting_.store(true, std::memory_order_seq_cst);
    added_.wait(lock, [&] { return wanted < count_.load(std::memory_order_seq_cst) || finished_; });
    waiting_.store(false, std::memory_order_relaxed);
    seen_ = count_.load(std::memory_order_acquire);
    if (index < seen_)
        return true;
    if (failure_)
        std::rethrow_exception(failure_);
    return false;
}

std::string_view SharedStringTable::at(std::int64_t index) const {
    const std::uint32_t end = endOf(index);
    const std::uint32_t block = end >> kBlockBits;
    // A string starts where the one before it ended in the same block, or at its block's start.
    std::uint32_t from = 0;
    if (index > 0) {
        const std::uint32_t before = endOf(index - 1);
        if ((before >> kBlockBits) == block)
            from = before & kOffsetMask;
    }
    return {blocks_[block].get() + from, (end & kOffsetMask) - from};
}

} // namespace kel
