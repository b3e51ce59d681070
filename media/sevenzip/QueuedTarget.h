// A target that hands every folder, file and write to writing threads through
// bounded queues, so that decoding goes on while the files are written. Each
// file goes to one writer, chosen by its path, so that two entries of one name
// are written in archive order. Each writer takes its queue in batches, and
// either side wakes the other only when it waits: a wake-up costs a round trip
// to the system (under Wine, to its server), as much as creating a small file.
// Creating small files is bound by such round trips rather than by a CPU, so a
// second writer overlaps them (measured under Wine at two CPUs: 50,000 files of
// 1 KiB in half the time).
//
// Results and errors are those of writing in archive order: the failure of the
// first failing entry is reported, every file before it is written in full,
// and a file after it that a writer had already made new is removed again.
// Only a file after it that existed before and was already replaced stays so.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Extractor.h"

namespace qv::sevenzip {

class QueuedTarget : public ExtractTarget {
  public:
    // Starts `writers` writing threads; `target` must outlive this object and
    // take calls from them at once. At most maxQueuedBytes wait in the queues,
    // and as much again is being written.
    explicit QueuedTarget(ExtractTarget& target, size_t maxQueuedBytes = size_t(1) << 20,
                          size_t writers = 2);
    // Stops the threads; an unfinished file is removed as its own target removes it.
    ~QueuedTarget() override;
    QueuedTarget(const QueuedTarget&) = delete;
    QueuedTarget& operator=(const QueuedTarget&) = delete;

    void MakeFolder(const PathParts& path) override;
    // The real file is made on a writing thread: a file that its target skips
    // still answers here, and its data is dropped there.
    std::unique_ptr<OutFile> CreateFile(const PathParts& path, const Entry& entry) override;

    // Waits until everything queued is written, then throws the failure of the
    // first failing entry, if any.
    void Finish();

    // The writer of a path, out of `writers`: names that differ only in the case
    // of letters share one (non-ASCII letters are left out of the choice).
    static size_t WriterOf(const PathParts& path, size_t writers);

  private:
    enum class Kind { Folder, Create, Write, Commit, Abort };
    static constexpr uint64_t kNone = UINT64_MAX;
    struct Op {
        Kind kind;
        uint64_t entry;  // the number of the folder or file in the order queued
        PathParts path;
        const Entry* info = nullptr;
        std::vector<uint8_t> data;
    };
    struct Written {
        uint64_t entry;
        std::unique_ptr<OutFile> file;
    };
    struct Writer {
        std::deque<Op> ops;
        size_t bytes = 0;
        bool waiting = false;
        std::atomic<uint64_t> applying{kNone};  // the entry in hand; kNone: no batch
        std::atomic<uint64_t> open{kNone};      // the entry of the file in hand
        std::condition_variable wake;
        std::unique_ptr<OutFile> file;  // its thread only
        std::deque<Written> written;    // files that a failure before them would withdraw
        std::thread thread;
    };
    class QueuedFile;

    // Queues the operation (a new folder or file gets the next number); returns its number.
    uint64_t Push(size_t writer, Op op, bool mayThrow = true);
    bool Due(const Writer& w) const;
    bool Idle() const;
    uint64_t LowestOpen() const;
    void Failed(uint64_t entry, std::exception_ptr failure);
    void Work(Writer& w);
    void Apply(Writer& w, Op& op);
    void Withdraw();

    ExtractTarget& target_;
    const size_t maxBytes_;  // per writer
    std::mutex mutex_;
    std::condition_variable room_;
    uint64_t next_ = 0;           // the number of the next folder or file
    bool pusherWaiting_ = false;  // the decoding side waits for room or for the end
    bool stopping_ = false;
    std::atomic<uint64_t> failedEntry_{kNone};  // written under the mutex
    std::exception_ptr failure_;
    std::vector<std::unique_ptr<Writer>> writers_;
};

}  // namespace qv::sevenzip
