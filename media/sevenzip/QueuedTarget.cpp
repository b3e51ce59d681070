#include "QueuedTarget.h"

namespace qv::sevenzip {

// The decoding side of one file: every call becomes an operation in the queue.
class QueuedTarget::QueuedFile : public OutFile {
  public:
    explicit QueuedFile(QueuedTarget& queue) : queue_(queue) {}
    ~QueuedFile() override {
        if (!committed_) queue_.Push(Op{Kind::Abort, {}, nullptr, {}}, false);
    }
    void Write(const uint8_t* data, size_t size) override {
        queue_.Push(Op{Kind::Write, {}, nullptr, std::vector<uint8_t>(data, data + size)});
    }
    void Commit(const Entry& entry) override {
        committed_ = true;
        queue_.Push(Op{Kind::Commit, {}, &entry, {}});
    }

  private:
    QueuedTarget& queue_;
    bool committed_ = false;
};

QueuedTarget::QueuedTarget(ExtractTarget& target, size_t maxQueuedBytes)
    : target_(target), maxBytes_(maxQueuedBytes), writer_([this] { Work(); }) {}

QueuedTarget::~QueuedTarget() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
    file_.reset();
}

void QueuedTarget::MakeFolder(const PathParts& path) {
    Push(Op{Kind::Folder, path, nullptr, {}});
}

std::unique_ptr<OutFile> QueuedTarget::CreateFile(const PathParts& path, const Entry& entry) {
    Push(Op{Kind::Create, path, &entry, {}});
    return std::make_unique<QueuedFile>(*this);
}

void QueuedTarget::Push(Op op, bool mayThrow) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A large write may wait for an empty queue, never for more room than that.
    auto room = [&] {
        return failure_ || ops_.empty() || queuedBytes_ + op.data.size() <= maxBytes_;
    };
    if (!room()) {
        pusherWaiting_ = true;
        if (writerWaiting_) changed_.notify_all();  // the full queue is due
        changed_.wait(lock, room);
        pusherWaiting_ = false;
    }
    if (failure_) {
        if (mayThrow) std::rethrow_exception(failure_);
        return;
    }
    queuedBytes_ += op.data.size();
    ops_.push_back(std::move(op));
    if (writerWaiting_ && WriterDue()) changed_.notify_all();
}

// A waiting writer is woken for a batch worth a wake-up, or when the decoding
// side waits (for room, or for the end), or at the stop.
bool QueuedTarget::WriterDue() const {
    constexpr size_t kBatchOps = 64;  // about twenty small files
    return !ops_.empty() && (stopping_ || pusherWaiting_ || ops_.size() >= kBatchOps ||
                             queuedBytes_ >= maxBytes_ / 4);
}

void QueuedTarget::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    pusherWaiting_ = true;
    if (writerWaiting_ && WriterDue()) changed_.notify_all();
    changed_.wait(lock, [&] { return failure_ || (ops_.empty() && !busy_); });
    pusherWaiting_ = false;
    if (failure_) std::rethrow_exception(failure_);
}

void QueuedTarget::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::deque<Op> batch;
    for (;;) {
        if (ops_.empty()) {
            if (stopping_) return;
            writerWaiting_ = true;
            changed_.wait(lock, [&] { return stopping_ || WriterDue(); });
            writerWaiting_ = false;
            if (ops_.empty()) return;  // stopping, and all written
        }
        batch.swap(ops_);
        queuedBytes_ = 0;
        busy_ = true;
        if (pusherWaiting_) changed_.notify_all();  // room again
        lock.unlock();
        std::exception_ptr failed;
        for (Op& op : batch) {
            try {
                Apply(op);
            } catch (...) {
                failed = std::current_exception();
                file_.reset();  // removes what was written of the file
                break;          // and nothing after it is written
            }
        }
        batch.clear();
        lock.lock();
        busy_ = false;
        if (failed && !failure_) {
            failure_ = failed;
            ops_.clear();
            queuedBytes_ = 0;
        }
        if (pusherWaiting_) changed_.notify_all();
    }
}

void QueuedTarget::Apply(Op& op) {
    switch (op.kind) {
        case Kind::Folder:
            target_.MakeFolder(op.path);
            break;
        case Kind::Create:
            file_.reset();
            file_ = target_.CreateFile(op.path, *op.entry);
            break;
        case Kind::Write:
            if (file_) file_->Write(op.data.data(), op.data.size());
            break;
        case Kind::Commit:
            if (file_) file_->Commit(*op.entry);
            file_.reset();
            break;
        case Kind::Abort:
            file_.reset();
            break;
    }
}

}  // namespace qv::sevenzip
