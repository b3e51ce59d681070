// Decoding and writing on two threads: the same files and the same errors as on one.
#include <gtest/gtest.h>

#include "ArchiveError.h"
#include "ArchiveFixture.h"
#include "ArchiveReader.h"
#include "Extractor.h"
#include "QueuedTarget.h"
#include "StdioFiles.h"

namespace qv::sevenzip::test {
namespace {

constexpr int kFiles = 40;

std::string FileName(int i) {
    return "d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt";
}

// A directory target that fails at a chosen file: when creating it, or after
// writing part of it, or when closing it.
class FaultyTarget : public ExtractTarget {
  public:
    enum class At { Nowhere, Create, Write, Commit };
    FaultyTarget(fs::path root, At at, int file) : inner_(std::move(root)), at_(at), file_(file) {}
    void MakeFolder(const PathParts& path) override { inner_.MakeFolder(path); }
    std::unique_ptr<OutFile> CreateFile(const PathParts& path, const Entry& entry) override {
        const bool chosen = created_++ == file_;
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

      private:
        std::unique_ptr<OutFile> inner_;
        At at_;
    };

    DirectoryTarget inner_;
    At at_;
    int file_;
    int created_ = 0;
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

struct FaultCase {
    const char* label;
    FaultyTarget::At at;
    int file;       // the failing file (its data is damaged for a data error)
    bool damage;    // one byte of the file's data changed: CRC mismatch
    int stopAfter;  // progress calls before a cancel (0: none)
    std::optional<ErrorKind> error;
    int complete;  // files written in full
};

const FaultCase kFaultCases[] = {
    {"all_written", FaultyTarget::At::Nowhere, -1, false, 0, std::nullopt, kFiles},
    {"create_fails", FaultyTarget::At::Create, 17, false, 0, ErrorKind::WriteError, 17},
    {"write_fails", FaultyTarget::At::Write, 17, false, 0, ErrorKind::WriteError, 17},
    {"close_fails", FaultyTarget::At::Commit, 17, false, 0, ErrorKind::WriteError, 17},
    {"first_create_fails", FaultyTarget::At::Create, 0, false, 0, ErrorKind::WriteError, 0},
    {"data_damaged", FaultyTarget::At::Nowhere, 23, true, 0, ErrorKind::DataError, 23},
    // A write failure before damaged data: the earlier failure is the one reported.
    {"write_fails_before_damage", FaultyTarget::At::Write, 5, true, 0, ErrorKind::WriteError, 5},
    // Two progress calls per file (start and end): the cancel comes at the start of file 11.
    {"cancelled", FaultyTarget::At::Nowhere, 11, false, 23, ErrorKind::Cancelled, 11},
};

class OverlapTable : public ::testing::TestWithParam<FaultCase> {
  protected:
    Outcome Extract(bool overlap) {
        const FaultCase& c = GetParam();
        std::vector<StoredItem> items;
        for (int i = 0; i < kFiles; ++i) {
            std::string name = FileName(i);
            items.push_back({std::u16string(name.begin(), name.end()), TextData(1000 + 97 * i, i)});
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
        FaultyTarget target(out, c.at, c.file);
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
