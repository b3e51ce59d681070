#include "QueuedTarget.h"

#include <algorithm>

namespace qv::sevenzip {

// The decoding side of one file: every call becomes an operation in its writer's queue.
class QueuedTarget::QueuedFile : public OutFile {
  public:
    QueuedFile(QueuedTarget& queue, size_t writer, uint64_t entry)
        : queue_(queue), writer_(writer), entry_(entry) {}
    ~QueuedFile() override {
        if (!committed_) queue_.Push(writer_, Op{Kind::Abort, entry_, {}, nullptr, {}}, false);
    }
    void Write(const uint8_t* data, size_t size) override {
        queue_.Push(writer_,
                    Op{Kind::Write, entry_, {}, nullptr, std::vector<uint8_t>(data, data + size)});
    }
    void Commit(const Entry& entry) override {
        committed_ = true;
        queue_.Push(writer_, Op{Kind::Commit, entry_, {}, &entry, {}});
    }
    void Withdraw() override {}  // the writer withdraws the real file

  private:
    QueuedTarget& queue_;
    size_t writer_;
    uint64_t entry_;
    bool committed_ = false;
};

QueuedTarget::QueuedTarget(ExtractTarget& target, size_t maxQueuedBytes, size_t writers)
    : target_(target),
      maxBytes_(std::max<size_t>(maxQueuedBytes / std::max<size_t>(writers, 1), 1)) {
    writers_.resize(std::max<size_t>(writers, 1));
    for (auto& w : writers_) w = std::make_unique<Writer>();
    for (auto& w : writers_) w->thread = std::thread([this, &w = *w] { Work(w); });
}

QueuedTarget::~QueuedTarget() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    for (auto& w : writers_) w->wake.notify_all();
    for (auto& w : writers_) w->thread.join();
    for (auto& w : writers_) w->file.reset();
}

size_t QueuedTarget::WriterOf(const PathParts& path, size_t writers) {
    uint32_t hash = 2166136261u;  // FNV-1a over the parts, ASCII letters folded
    for (const std::u16string& part : path) {
        for (char16_t c : part) {
            if (c >= 0x80) continue;
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            hash = (hash ^ uint32_t(c)) * 16777619u;
        }
        hash = (hash ^ uint32_t('/')) * 16777619u;
    }
    return writers ? hash % writers : 0;
}

void QueuedTarget::MakeFolder(const PathParts& path) {
    Push(WriterOf(path, writers_.size()), Op{Kind::Folder, kNone, path, nullptr, {}});
}

std::unique_ptr<OutFile> QueuedTarget::CreateFile(const PathParts& path, const Entry& entry) {
    const size_t writer = WriterOf(path, writers_.size());
    const uint64_t number = Push(writer, Op{Kind::Create, kNone, path, &entry, {}});
    return std::make_unique<QueuedFile>(*this, writer, number);
}

uint64_t QueuedTarget::Push(size_t writer, Op op, bool mayThrow) {
    std::unique_lock<std::mutex> lock(mutex_);
    Writer& w = *writers_[writer];
    if (op.entry == kNone) op.entry = next_++;
    // A large write may wait for an empty queue, never for more room than that.
    auto room = [&] { return failure_ || w.ops.empty() || w.bytes + op.data.size() <= maxBytes_; };
    if (!room()) {
        pusherWaiting_ = true;
        for (auto& other : writers_)  // every full queue is due
            if (other->waiting && Due(*other)) other->wake.notify_one();
        room_.wait(lock, room);
        pusherWaiting_ = false;
    }
    if (failure_ && op.entry >= failedEntry_) {
        if (mayThrow) std::rethrow_exception(failure_);
        return op.entry;
    }
    const uint64_t number = op.entry;
    w.bytes += op.data.size();
    w.ops.push_back(std::move(op));
    if (w.waiting && Due(w)) w.wake.notify_one();
    return number;
}

// A waiting writer is woken for a batch worth a wake-up, or when the decoding
// side waits (for room, or for the end), or at the stop.
bool QueuedTarget::Due(const Writer& w) const {
    constexpr size_t kBatchOps = 64;  // about twenty small files
    return !w.ops.empty() &&
           (stopping_ || pusherWaiting_ || w.ops.size() >= kBatchOps || w.bytes >= maxBytes_ / 4);
}

bool QueuedTarget::Idle() const {
    for (const auto& w : writers_)
        if (!w->ops.empty() || w->applying != kNone) return false;  // queued, or a batch in hand
    return true;
}

// The lowest number of a folder or file not yet done, or failed: only a failure
// there or later can still come, so files written before it are final.
uint64_t QueuedTarget::LowestOpen() const {
    uint64_t low = std::min(next_, failedEntry_.load());
    for (const auto& w : writers_) {
        low = std::min({low, w->applying.load(), w->open.load()});
        if (!w->ops.empty()) low = std::min(low, w->ops.front().entry);
    }
    return low;
}

void QueuedTarget::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    pusherWaiting_ = true;
    for (auto& w : writers_)
        if (w->waiting && Due(*w)) w->wake.notify_one();
    room_.wait(lock, [&] { return Idle(); });
    pusherWaiting_ = false;
    if (!failure_) return;
    Withdraw();
    std::rethrow_exception(failure_);
}

// After a failure, with every writer idle: what was written past the failing
// entry goes again, as if the writing had stopped there.
void QueuedTarget::Withdraw() {
    for (auto& w : writers_) {
        w->file.reset();  // unfinished: past the failure, or its own failing file
        w->open = kNone;
        for (Written& done : w->written)
            if (done.entry > failedEntry_) done.file->Withdraw();
        w->written.clear();
    }
}

// The first failing entry in archive order is the one reported; nothing queued
// past it is written.
void QueuedTarget::Failed(uint64_t entry, std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entry >= failedEntry_) return;
    failedEntry_ = entry;
    failure_ = std::move(failure);
    for (auto& w : writers_) {
        auto past = [&](const Op& o) { return o.entry >= entry; };
        w->ops.erase(std::remove_if(w->ops.begin(), w->ops.end(), past), w->ops.end());
        w->bytes = 0;
        for (const Op& o : w->ops) w->bytes += o.data.size();
    }
}

void QueuedTarget::Work(Writer& w) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::deque<Op> batch;
    for (;;) {
        if (w.ops.empty()) {
            if (stopping_) return;
            w.waiting = true;
            w.wake.wait(lock, [&] { return stopping_ || Due(w); });
            w.waiting = false;
            if (w.ops.empty()) return;  // stopping, and all written
        }
        // Files written before anything still open are final.
        const uint64_t low = LowestOpen();
        while (!w.written.empty() && w.written.front().entry < low) w.written.pop_front();
        w.applying = w.ops.front().entry;
        batch.swap(w.ops);
        w.bytes = 0;
        if (pusherWaiting_) room_.notify_all();  // room again
        lock.unlock();
        for (Op& op : batch) {
            if (op.entry >= failedEntry_.load()) continue;  // past a failure: not written
            w.applying = op.entry;
            try {
                Apply(w, op);
            } catch (...) {
                w.file.reset();  // removes what was written of the file
                w.open = kNone;
                Failed(op.entry, std::current_exception());
            }
        }
        batch.clear();
        lock.lock();
        w.applying = kNone;
        if (pusherWaiting_ || failure_) room_.notify_all();
    }
}

void QueuedTarget::Apply(Writer& w, Op& op) {
    switch (op.kind) {
        case Kind::Folder:
            target_.MakeFolder(op.path);
            break;
        case Kind::Create:
            w.file.reset();
            w.open = op.entry;
            w.file = target_.CreateFile(op.path, *op.info);
            if (!w.file) w.open = kNone;  // skipped by its target
            break;
        case Kind::Write:
            if (w.file) w.file->Write(op.data.data(), op.data.size());
            break;
        case Kind::Commit:
            if (!w.file) break;
            w.file->Commit(*op.info);
            w.written.push_back({op.entry, std::move(w.file)});
            w.open = kNone;
            break;
        case Kind::Abort:
            w.file.reset();
            w.open = kNone;
            break;
    }
}

}  // namespace qv::sevenzip
