/*
 * Drives extraction by walking the entries in archive order. Run keeps one decoded folder stream
 * open, copies each entry's bytes out of it with a CRC check and progress reports, and drops the
 * stream after the folder's last selected entry. Unselected entries before that point are still
 * decoded and discarded, because folder output is read only in sequence. ExtractEntries checks
 * every selected path first and may route writes through a QueuedTarget, while VerifyPassword
 * decodes only the start of one encrypted folder.
 */
#include "Extractor.h"

#include <algorithm>

#include "ArchiveError.h"
#include "Crc32.h"
#include "EntryPath.h"
#include "QueuedTarget.h"

namespace qv::sevenzip {
namespace {

constexpr size_t kCopyBuffer = size_t(1) << 18;
constexpr uint64_t kProgressStep = uint64_t(1) << 20;

class Run {
  public:
    Run(ArchiveReader& reader, ExtractTarget* target, ExtractObserver* observer, uint64_t total)
        : reader_(reader),
          target_(target),
          observer_(observer),
          total_(total),
          buffer_(kCopyBuffer) {}

    void Extract(const std::vector<bool>& selected, const std::vector<PathParts>& paths) {
        const auto& entries = reader_.Entries();
        // The last selected entry of each folder: decoding a folder stops there.
        std::vector<size_t> lastInFolder(reader_.Folders().size(), SIZE_MAX);
        for (size_t i = 0; i < entries.size(); ++i)
            if (selected[i] && entries[i].hasStream) lastInFolder[entries[i].folder] = i;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.hasStream) {
                // Entries past the last selected one in their folder, and every entry of a folder
                // with nothing selected, are skipped without decoding.
                if (lastInFolder[e.folder] == SIZE_MAX || i > lastInFolder[e.folder]) continue;
                // The stream stays open while consecutive entries share a folder; a different
                // folder index drops it and opens that folder from its start.
                if (e.folder != openFolder_) {
                    stream_ = reader_.OpenFolder(e.folder);
                    openFolder_ = e.folder;
                }
                // Unselected entries still pass through CopyEntry with a null path, so their bytes
                // are consumed on the way to the next selected one.
                Guarded(e, [&] { CopyEntry(e, selected[i] ? &paths[i] : nullptr); });
                if (i == lastInFolder[e.folder]) {
                    stream_.reset();
                    openFolder_ = kNoFolder;
                }
            } else if (selected[i] && !e.isAnti) {
                // Entries without data, such as directories and empty files, are reported at the
                // current byte count and created directly.
                Report(e, done_);
                if (!target_) continue;
                if (e.isDirectory) {
                    target_->MakeFolder(paths[i]);
                } else if (auto file = target_->CreateFile(paths[i], e)) {
                    file->Commit(e);
                }
            }
        }
    }

    // Reads the first file of a folder, up to maxBytes.
    void Probe(uint32_t folder, const Entry& first, uint64_t maxBytes) {
        stream_ = reader_.OpenFolder(folder);
        openFolder_ = folder;
        Guarded(first, [&] {
            uint64_t left = std::min(first.size, maxBytes);
            uint32_t crc = 0;
            while (left) {
                const uint8_t* data;
                size_t n = ReadSome(size_t(std::min<uint64_t>(left, kCopyBuffer)), data);
                crc = UpdateCrc32(crc, data, n);
                left -= n;
            }
            // When the probe stops before the file's end, the CRC covers only part of the file, so
            // it is not compared.
            if (first.size <= maxBytes && first.crc && crc != *first.crc)
                Fail(ErrorKind::DataError, "CRC mismatch");
        });
    }

  private:
    template <typename F>
    void Guarded(const Entry& e, F body) {
        try {
            body();
        } catch (const ArchiveError& err) {
            // Only a data error inside an encrypted folder becomes WrongPassword; every other
            // error is rethrown unchanged.
            if (err.kind() == ErrorKind::DataError && reader_.Folders()[e.folder].Encrypted())
                Fail(ErrorKind::WrongPassword, "wrong password or damaged encrypted data");
            throw;
        }
    }

    // Points data at the next bytes of the folder, without a copy where the coder allows.
    size_t ReadSome(size_t want, const uint8_t*& data) {
        size_t n = stream_->View(data, want, buffer_);
        if (n == 0) Fail(ErrorKind::DataError, "folder data ends early");
        return n;
    }

    void Report(const Entry& e, uint64_t done) {
        if (observer_ && !observer_->Progress(e, done, total_))
            Fail(ErrorKind::Cancelled, "extraction cancelled");
        reported_ = done;
    }

    void CopyEntry(const Entry& e, const PathParts* path) {
        std::unique_ptr<OutFile> out;
        if (path) {
            Report(e, done_);
            if (target_) out = target_->CreateFile(*path, e);
        }
        uint64_t left = e.size;
        uint32_t crc = 0;
        while (left) {
            const uint8_t* data;
            size_t n = ReadSome(size_t(std::min<uint64_t>(left, kCopyBuffer)), data);
            if (path) crc = UpdateCrc32(crc, data, n);
            if (out) out->Write(data, n);
            left -= n;
            if (path) {
                done_ += n;
                // Reports at most once per kProgressStep bytes and once at each entry's end: a 3.5
                // MiB entry is reported at 1, 2, 3 and 3.5 MiB past its start.
                if (done_ - reported_ >= kProgressStep || left == 0) Report(e, done_);
            }
        }
        if (!path) return;
        // Only selected entries are hashed, so the CRC is checked only for them.
        if (e.crc && crc != *e.crc) Fail(ErrorKind::DataError, "CRC mismatch");
        if (out) out->Commit(e);
    }

    ArchiveReader& reader_;
    ExtractTarget* target_;
    ExtractObserver* observer_;
    uint64_t total_;
    uint64_t done_ = 0;
    uint64_t reported_ = 0;
    std::vector<uint8_t> buffer_;
    ByteStreamPtr stream_;
    uint32_t openFolder_ = kNoFolder;
};

}  // namespace

void ExtractEntries(ArchiveReader& reader, const std::vector<bool>& selected, ExtractTarget* target,
                    ExtractObserver* observer, bool overlapWrites) {
    const auto& entries = reader.Entries();
    if (selected.size() != entries.size()) Fail(ErrorKind::Corrupt, "selection does not fit");
    std::vector<PathParts> paths(entries.size());
    uint64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!selected[i] || entries[i].isAnti) continue;
        // Every selected path is checked in this loop, so an unsafe name fails the call before any
        // file is created.
        paths[i] = SafeEntryPath(entries[i].name);
        total += entries[i].size;
    }
    if (!overlapWrites || !target) {
        Run(reader, target, observer, total).Extract(selected, paths);
        return;
    }
    QueuedTarget queue(*target);
    try {
        Run(reader, &queue, observer, total).Extract(selected, paths);
    } catch (...) {
        // A failure of the writer came first: it is the one to report.
        queue.Finish();
        throw;
    }
    queue.Finish();
}

void VerifyPassword(ArchiveReader& reader, uint64_t maxBytes) {
    const auto& entries = reader.Entries();
    for (const Entry& e : entries) {
        if (!e.hasStream || !reader.Folders()[e.folder].Encrypted()) continue;
        // Only the first entry with data in an encrypted folder is probed; the function returns
        // right after it.
        Run(reader, nullptr, nullptr, 0).Probe(e.folder, e, maxBytes);
        return;
    }
}

}  // namespace qv::sevenzip
