// A target that hands every folder, file and write to a writing thread through
// a bounded queue, so that decoding goes on while the files are written. The
// writer takes the queue in batches, and either side wakes the other only when
// it waits: a wake-up costs a round trip to the system (under Wine, to its
// server), as much as creating a small file.
#pragma once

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
    // Starts the writing thread; `target` must outlive this object. At most
    // maxQueuedBytes wait in the queue, and as much again is being written.
    explicit QueuedTarget(ExtractTarget& target, size_t maxQueuedBytes = size_t(1) << 20);
    // Stops the thread; an unfinished file is removed as its own target removes it.
    ~QueuedTarget() override;
    QueuedTarget(const QueuedTarget&) = delete;
    QueuedTarget& operator=(const QueuedTarget&) = delete;

    void MakeFolder(const PathParts& path) override;
    // The real file is made on the writing thread: a file that its target skips
    // still answers here, and its data is dropped there.
    std::unique_ptr<OutFile> CreateFile(const PathParts& path, const Entry& entry) override;

    // Waits until everything queued is written, then throws the first failure of
    // the writing thread, if any.
    void Finish();

  private:
    enum class Kind { Folder, Create, Write, Commit, Abort };
    struct Op {
        Kind kind;
        PathParts path;
        const Entry* entry = nullptr;
        std::vector<uint8_t> data;
    };
    class QueuedFile;

    void Push(Op op, bool mayThrow = true);
    bool WriterDue() const;
    void Work();
    void Apply(Op& op);
    void ThrowIfFailed();

    ExtractTarget& target_;
    const size_t maxBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Op> ops_;
    size_t queuedBytes_ = 0;
    bool busy_ = false;  // the writer holds a batch
    bool writerWaiting_ = false;
    bool pusherWaiting_ = false;  // the decoding side waits for room or for the end
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::unique_ptr<OutFile> file_;  // writer thread only
    std::thread writer_;
};

}  // namespace qv::sevenzip
