#pragma once
// The shared-string table of a workbook as blocks of UTF-8 that never move once written, and
// where each string ends: four bytes per string besides its text, where a list of QString
// would take dozens. No block is copied as the table grows, so a table of 40 MB of text takes
// about that much, not the three times a doubling buffer passes through.
//
// One thread may add strings while another reads them: the sheet of a workbook is read while
// its strings still are, and a cell waits only for a string not yet added. Nothing that was
// added moves, so a reader needs no lock for a string it knows is there.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>

namespace kel {

class SharedStringTable {
public:
    // The longest string the table takes; a workbook's cell text is far shorter.
    static constexpr std::size_t kLongestString = std::size_t(1) << 19;

    // maxStrings: the most strings the table will be asked to hold (its index is made for
    // that many at once, 4 bytes a string spread over chunks allocated as they fill).
    explicit SharedStringTable(std::int64_t maxStrings);
    ~SharedStringTable();
    SharedStringTable(const SharedStringTable&) = delete;
    SharedStringTable& operator=(const SharedStringTable&) = delete;

    // --- the writer ---
    // Throws std::length_error for a string longer than kLongestString, beyond maxStrings or
    // past 4 GB of text, and Abandoned once the reader gave up.
    void add(std::string_view utf8);
    // No more strings come (failure: why; the reader then gets it from waitFor).
    void finish(std::exception_ptr failure = nullptr);
    struct Abandoned {};

    // --- the reader ---
    // The strings added so far.
    std::int64_t size() const { return count_.load(std::memory_order_acquire); }
    // Waits until string index is there (true), or no more strings come (false); rethrows
    // the writer's failure when it failed before adding it. For the one reader only.
    bool waitFor(std::int64_t index) const;
    // The reader needs no more strings: the writer's next add throws Abandoned.
    void abandon() { abandoned_.store(true, std::memory_order_relaxed); }
    // A string that is there (index below size()).
    std::string_view at(std::int64_t index) const;
    QString text(std::int64_t index) const {
        const std::string_view s = at(index);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }

private:
    static constexpr unsigned kBlockBits = 20;
    static constexpr std::uint32_t kBlockBytes = std::uint32_t(1) << kBlockBits;
    static constexpr std::uint32_t kOffsetMask = kBlockBytes - 1;
    static constexpr std::size_t kMaxBlocks = std::size_t(1) << (32 - kBlockBits);
    static constexpr unsigned kChunkBits = 16;
    static constexpr std::size_t kChunkSize = std::size_t(1) << kChunkBits;

    std::uint32_t endOf(std::int64_t index) const {
        return chunks_[std::size_t(index) >> kChunkBits][std::size_t(index) & (kChunkSize - 1)];
    }

    std::int64_t maxStrings_;
    // Fixed arrays of pointers, so that adding never moves what a reader looks at.
    std::unique_ptr<std::unique_ptr<char[]>[]> blocks_;
    std::unique_ptr<std::unique_ptr<std::uint32_t[]>[]> chunks_; // block << 20 | end offset
    std::size_t blockCount_ = 0;                                 // the writer's
    std::uint32_t used_ = 0; // bytes written in the last block; the writer's

    // The strings a reader that caught up waits for beyond the one it needs.
    static constexpr std::int64_t kBatch = 4096;
    // The writer looks whether a reader waits once in so many strings.
    static constexpr std::int64_t kWakeEvery = 64;

    std::atomic<std::int64_t> count_{0};
    // The count the reader last saw: most cells show a string read long before, and looking
    // at count_ for each would fetch the line the writer keeps changing. The reader's own, on
    // a cache line of its own for the same reason.
    alignas(64) mutable std::int64_t seen_ = 0;
    mutable std::atomic<std::int64_t> wanted_{0}; // the count that wakes a waiting reader
    std::atomic<bool> abandoned_{false};
    mutable std::atomic<bool> waiting_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    bool finished_ = false; // under mutex_
    std::exception_ptr failure_;
};

} // namespace kel
