// Decoding and writing on other threads: the same files and the same errors as on one.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "ArchiveError.h"
#include "ArchiveFixture.h"
#include "ArchiveReader.h"
#include "Extractor.h"
#include "QueuedTarget.h"
#include "StdioFiles.h"
#include "Utf16.h"

namespace qv::sevenzip::test {
namespace {

constexpr int kFiles = 300;
constexpr size_t kWriters = 2;  // as ExtractEntries starts them

std::string FileName(int i) {
    return "d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt";
}

PathParts PartsOf(int i) {
    return {u"d" + Utf8ToUtf16(std::to_string(i % 4)),
            u"f" + Utf8ToUtf16(std::to_string(i)) + u".txt"};
}

size_t WriterOfFile(int i) {
    return QueuedTarget::WriterOf(PartsOf(i), kWriters);
}

// A directory target that fails at a chosen file: when creating it, or after
// writing part of it, or when closing it. A slow file takes a while to create,
// so that the other writer gets ahead of it. Called from several threads.
class FaultyTarget : public ExtractTarget {
  public:
    enum class At { Nowhere, Create, Write, Commit };
    FaultyTarget(fs::path root, At at, int file, int slowFile)
        : inner_(std::move(root)), at_(at), file_(file), slow_(slowFile) {}
    void MakeFolder(const PathParts& path) override { inner_.MakeFolder(path); }
    std::unique_ptr<OutFile> CreateFile(const PathParts& path, const Entry& entry) override {
        const int index = std::stoi(Utf16ToUtf8(path.back()).substr(1));
        if (index == slow_) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const bool chosen = index == file_;
        if (chosen && at_ == At::Create) Fail(ErrorKind::WriteError, "cannot create file");
        auto file = inner_.CreateFile(path, entry);
        if (!chosen) return file;
        return std::make_unique<FaultyFile>(std::move(file), at_);
    }

  private:
    class FaultyFile : public OutFile {
      public:
        FaultyFile(std::unique_ptr<OutFile> inner, At at) : inner_(std::move(inner)), at_(at) {}
        void Write(const uint8_t* data, size_t size) override {
            inner_->Write(data, size / 2);
            if (at_ == At::Write) Fail(ErrorKind::WriteError, "disk full");
            inner_->Write(data + size / 2, size - size / 2);
        }
        void Commit(const Entry& entry) override {
            if (at_ == At::Commit) Fail(ErrorKind::WriteError, "cannot close file");
            inner_->Commit(entry);
        }
        void Withdraw() override { inner_->Withdraw(); }

      private:
        std::unique_ptr<OutFile> inner_;
        At at_;
    };

    DirectoryTarget inner_;
    At at_;
    int file_;
    int slow_;
};

struct StopAfter : ExtractObserver {
    int calls = 0, limit;
    explicit StopAfter(int n) : limit(n) {}
    bool Progress(const Entry&, uint64_t, uint64_t) override { return ++calls < limit; }
};

struct Outcome {
    std::optional<ErrorKind> error;
    std::map<std::string, std::string> files;
};

// Which file is slow to create: none, the failing one (the other writer runs
// ahead, past it), or one well before it on the other writer (the failing
// writer runs ahead, and the files of the other writer before it must still be
// written).
enum class Slow { None, Failing, EarlierOnOtherWriter };

struct FaultCase {
    const char* label;
    FaultyTarget::At at;
    int file;       // the failing file (its data is damaged for a data error)
    bool damage;    // one byte of the file's data changed: CRC mismatch
    int stopAfter;  // progress calls before a cancel (0: none)
    Slow slow;
    std::optional<ErrorKind> error;
    int complete;  // files written in full
};

using At = FaultyTarget::At;
const FaultCase kFaultCases[] = {
    {"all_written", At::Nowhere, -1, false, 0, Slow::None, std::nullopt, kFiles},
    {"create_fails", At::Create, 17, false, 0, Slow::None, ErrorKind::WriteError, 17},
    {"write_fails", At::Write, 17, false, 0, Slow::None, ErrorKind::WriteError, 17},
    {"close_fails", At::Commit, 17, false, 0, Slow::None, ErrorKind::WriteError, 17},
    {"first_create_fails", At::Create, 0, false, 0, Slow::None, ErrorKind::WriteError, 0},
    {"late_write_fails", At::Write, 280, false, 0, Slow::None, ErrorKind::WriteError, 280},
    {"data_damaged", At::Nowhere, 23, true, 0, Slow::None, ErrorKind::DataError, 23},
    // A write failure before damaged data: the earlier failure is the one reported.
    {"write_fails_before_damage", At::Write, 5, true, 0, Slow::None, ErrorKind::WriteError, 5},
    // Two progress calls per file (start and end): the cancel comes at the start of file 11.
    {"cancelled", At::Nowhere, 11, false, 23, Slow::None, ErrorKind::Cancelled, 11},
    // Files the other writer made past the failing one are removed again.
    {"written_past_failure_withdrawn", At::Create, 150, false, 0, Slow::Failing,
     ErrorKind::WriteError, 150},
    {"written_past_late_close_withdrawn", At::Commit, 150, false, 0, Slow::Failing,
     ErrorKind::WriteError, 150},
    // Files before the failing one, still queued on the other writer, are written.
    {"earlier_files_on_other_writer_written", At::Write, 150, false, 0, Slow::EarlierOnOtherWriter,
     ErrorKind::WriteError, 150},
};

int SlowFile(const FaultCase& c) {
    if (c.slow == Slow::Failing) return c.file;
    if (c.slow == Slow::None) return -1;
    // Far enough before it that the files between are still queued, not yet taken.
    for (int i = c.file - 60; i >= 0; --i)
        if (WriterOfFile(i) != WriterOfFile(c.file)) return i;
    return -1;
}

class OverlapTable : public ::testing::TestWithParam<FaultCase> {
  protected:
    Outcome Extract(bool overlap) {
        const FaultCase& c = GetParam();
        std::vector<StoredItem> items;
        for (int i = 0; i < kFiles; ++i) {
            std::string name = FileName(i);
            items.push_back(
                {std::u16string(name.begin(), name.end()), TextData(1000 + 97 * (i % 40), i)});
        }
        std::string bytes = MakeStoredArchive(items);
        if (c.damage) {
            size_t offset = 32;  // signature header, then the stored data
            for (int i = 0; i < c.file; ++i) offset += items[i].data.size();
            bytes[offset + 10] ^= 0x20;
        }
        WriteFileBytes(dir_.path() / "a.7z", bytes);
        const fs::path out = dir_.path() / (overlap ? "two" : "one");
        fs::create_directories(out);
        StdioInFile file(dir_.path() / "a.7z");
        ArchiveReader reader(file, {});
        FaultyTarget target(out, c.at, c.file, SlowFile(c));
        StopAfter observer(c.stopAfter ? c.stopAfter : INT32_MAX);
        Outcome result;
        try {
            ExtractEntries(reader, std::vector<bool>(kFiles, true), &target, &observer, overlap);
        } catch (const ArchiveError& e) {
            result.error = e.kind();
        }
        for (auto& [name, data] : Snapshot(out))
            if (data != "<dir>") result.files[name] = data;
        for (int i = 0; i < c.complete; ++i) expected_[FileName(i)] = items[i].data;
        return result;
    }
    TempDir dir_;
    std::map<std::string, std::string> expected_;
};

TEST_P(OverlapTable, SameFilesAndErrorOnOneOrTwoThreads) {
    for (bool overlap : {false, true}) {
        SCOPED_TRACE(overlap ? "two threads" : "one thread");
        expected_.clear();
        Outcome got = Extract(overlap);
        EXPECT_EQ(got.error, GetParam().error);
        // Finished files stay whole; the failing one is removed; nothing after it.
        EXPECT_EQ(got.files, expected_);
    }
}

INSTANTIATE_TEST_SUITE_P(SevenZip, OverlapTable, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.label); });

// One writer for names that Windows takes for one file, so they are written in archive order.
TEST(QueuedTarget, NamesDifferingInCaseShareAWriter) {
    const std::pair<PathParts, PathParts> same[] = {
        {{u"Dir", u"File.TXT"}, {u"dir", u"file.txt"}},
        {{u"\u00c9t\u00e9.txt"}, {u"\u00e9T\u00c9.TXT"}},  // accented letters left out
        {{u"a"}, {u"A"}},
    };
    for (const auto& [a, b] : same)
        for (size_t writers : {1, 2, 3, 7})
            EXPECT_EQ(QueuedTarget::WriterOf(a, writers), QueuedTarget::WriterOf(b, writers));
    // Different names spread over the writers.
    std::set<size_t> used;
    for (int i = 0; i < 40; ++i) used.insert(WriterOfFile(i));
    EXPECT_EQ(used.size(), kWriters);
}

// An archive that holds one name several times: the last one wins, as on one thread.
TEST(QueuedTarget, RepeatedNameKeepsTheLastOne) {
    TempDir dir;
    std::vector<StoredItem> items;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 30; ++i)
            items.push_back({u"f" + Utf8ToUtf16(std::to_string(i)) + u".txt",
                             TextData(500 + 131 * ((i + round) % 9), i * 3 + round)});
    WriteFileBytes(dir.path() / "a.7z", MakeStoredArchive(items));
    StdioInFile file(dir.path() / "a.7z");
    ArchiveReader reader(file, {});
    DirectoryTarget target(dir.path() / "out");
    ExtractEntries(reader, std::vector<bool>(items.size(), true), &target, nullptr, true);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(ReadFileBytes(dir.path() / "out" / ("f" + std::to_string(i) + ".txt")),
                  items[60 + i].data);
}

// Writes larger than the queue's bound still pass, in order.
TEST(QueuedTarget, KeepsOrderWithATinyBound) {
    TempDir dir;
    DirectoryTarget inner(dir.path());
    Entry entry;
    std::string expected;
    {
        QueuedTarget queue(inner, 4);
        auto file = queue.CreateFile({u"f.bin"}, entry);
        for (int i = 0; i < 2000; ++i) {
            std::string chunk = std::to_string(i) + (i % 7 == 0 ? std::string(9, 'x') : "");
            expected += chunk;
            file->Write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        }
        file->Commit(entry);
        queue.Finish();
    }
    EXPECT_EQ(ReadFileBytes(dir.path() / "f.bin"), expected);
}

}  // namespace
}  // namespace qv::sevenzip::test
