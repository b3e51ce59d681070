// vro.lib loaded by import: the engine's wrapper and the library's exports on
// archives that 7zz made for this run (make-vro-archives).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "SevenZipWrap.h"
#include "StoredArchive.h"

namespace {

namespace fs = std::filesystem;

fs::path ArchiveDir() {
    const char* dir = std::getenv("QV_VRO_ARCHIVES");
    return dir ? fs::path(dir) : fs::path();
}

std::string A(const fs::path& p) {
    return p.string();
}

std::map<std::wstring, std::string> Snapshot(const fs::path& root) {
    std::map<std::wstring, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::wstring rel = fs::relative(e.path(), root).wstring();
        if (e.is_directory()) {
            m[rel] = "<dir>";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            m[rel] = s.str();
        }
    }
    return m;
}

class VroLib : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(ArchiveDir().empty()) << "QV_VRO_ARCHIVES is not set";
        out_ =
            ArchiveDir() /
            ("out-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(out_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(out_, ec);
    }
    std::string Archive(const char* name) { return A(ArchiveDir() / (std::string(name) + ".7z")); }
    fs::path out_;
};

TEST_F(VroLib, ExtractAllReproducesTheTree) {
    const auto expected = Snapshot(ArchiveDir() / "src");
    ASSERT_EQ(expected.count(L"unicode\\\u65e5\u672c.txt"), 1u);
    for (const char* name : {"store", "lzma2_level9", "lzma_nonsolid", "bcj2", "arm64_delta_mix"}) {
        SCOPED_TRACE(name);
        fs::remove_all(out_);
        std::string error;
        ASSERT_TRUE(ExtractAll(Archive(name), "", A(out_), nullptr, true, true, error)) << error;
        EXPECT_EQ(Snapshot(out_), expected);
    }
}

TEST_F(VroLib, PasswordsWithAndWithoutHeaderEncryption) {
    const auto expected = Snapshot(ArchiveDir() / "src");
    for (const char* name : {"password", "password_headers"}) {
        SCOPED_TRACE(name);
        std::string error;
        fs::remove_all(out_);
        EXPECT_TRUE(ExtractAll(Archive(name), "secret", A(out_), nullptr, true, true, error))
            << error;
        EXPECT_EQ(Snapshot(out_), expected);
        for (const char* wrong : {"wrong", ""}) {
            error.clear();
            EXPECT_FALSE(ExtractAll(Archive(name), wrong, A(out_), nullptr, true, true, error));
            EXPECT_EQ(error,
                      "The archive cannot be opened: unsupported archive or incorrect password");
        }
    }
}

TEST_F(VroLib, ListingFailuresGiveTheEngineTexts) {
    std::string error;
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(ListArchive(Archive("missing"), "", error, names));
    EXPECT_EQ(error, "The archive file was not found");
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(ExtractAll(Archive("missing"), "", A(out_), nullptr, true, true, error));
    EXPECT_EQ(error, "The archive file was not found");
    for (const char* name : {"ppmd", "truncated"}) {
        EXPECT_FALSE(ListArchive(Archive(name), "", error, names)) << name;
        EXPECT_EQ(error, "The archive cannot be opened: unsupported archive or incorrect password");
    }
}

TEST_F(VroLib, DamagedDataFailsWithTheCodeAndRemovesTheBadFile) {
    std::string error;
    EXPECT_FALSE(ExtractAll(Archive("corrupt"), "", A(out_), nullptr, true, true, error));
    EXPECT_EQ(error, "#1004");
    EXPECT_FALSE(fs::exists(out_ / "data" / "text.txt"));
}

TEST_F(VroLib, ListArchiveNamesInArchiveOrder) {
    std::string error;
    std::vector<std::string> names;
    ASSERT_TRUE(ListArchive(Archive("lzma2_level9"), "", error, names)) << error;
    EXPECT_NE(std::find(names.begin(), names.end(), "data\\text.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "empty folder\\inner"), names.end());
    // Names outside the ANSI code page are listed lossily but still extract by the
    // wide API (checked in ExtractAllReproducesTheTree).
    EXPECT_EQ(names.size(), 13u);
}

struct ProgressLog {
    static std::vector<uint64_t> done;
    static uint64_t total;
    static std::string lastName;
    static int stopAfter;
    static int32_t VRO_CALL Callback(const char* name, uint32_t lo, uint32_t hi, uint64_t t) {
        done.push_back(uint64_t(hi) << 32 | lo);
        total = t;
        lastName = name;
        return int(done.size()) < stopAfter ? 1 : 0;
    }
};
std::vector<uint64_t> ProgressLog::done;
uint64_t ProgressLog::total = 0;
std::string ProgressLog::lastName;
int ProgressLog::stopAfter = 0;

TEST_F(VroLib, ProgressGrowsAndZeroStops) {
    ProgressLog::done.clear();
    ProgressLog::stopAfter = 1 << 30;
    std::string error;
    ASSERT_TRUE(
        ExtractAll(Archive("lzma2_level9"), "", A(out_), ProgressLog::Callback, true, true, error));
    ASSERT_GT(ProgressLog::done.size(), 3u);
    EXPECT_TRUE(std::is_sorted(ProgressLog::done.begin(), ProgressLog::done.end()));
    EXPECT_EQ(ProgressLog::done.back(), ProgressLog::total);
    EXPECT_EQ(ProgressLog::total, fs::file_size(ArchiveDir() / "src/data/text.txt") + 300000 + 1 +
                                      6 + 4 + 2 * fs::file_size(ArchiveDir() / "src/bin/true"));

    fs::remove_all(out_);
    ProgressLog::done.clear();
    ProgressLog::stopAfter = 2;
    EXPECT_FALSE(
        ExtractAll(Archive("lzma2_level9"), "", A(out_), ProgressLog::Callback, true, true, error));
    EXPECT_EQ(error, "#1006");
    EXPECT_EQ(ProgressLog::done.size(), 2u);
}

// The exports called directly, as another program would.
TEST_F(VroLib, ExportsListAndExtractASelection) {
    TArchiveEntry* entries = nullptr;
    int32_t count = 0;
    intptr_t h = OpenListArchive(Archive("lzma_nonsolid").c_str(), 0, nullptr, 0, 0, 0, "",
                                 &entries, &count);
    ASSERT_NE(h, 0);
    bool sawText = false;
    for (int32_t i = 0; i < count; ++i) {
        if (std::string(entries[i].name) != "data\\text.txt") continue;
        sawText = true;
        EXPECT_EQ(entries[i].size, fs::file_size(ArchiveDir() / "src/data/text.txt"));
        EXPECT_NE(entries[i].modifiedHigh, 0u);
        // Non-solid: the entry's folder is its own, and text packs well.
        EXPECT_GT(entries[i].packedSize, 0u);
        EXPECT_LT(entries[i].packedSize, entries[i].size / 2);
    }
    EXPECT_TRUE(sawText);
    CloseListArchive(h);

    char name[] = "data/one.txt";
    char* list[] = {name};
    TArchiveFileList files{list, 1};
    ASSERT_NE(ExtractArchive(Archive("lzma_nonsolid").c_str(), 1, A(out_).c_str(), &files, 0, "",
                             nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastArchiveError(0), 0);
    auto got = Snapshot(out_);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(got[L"data\\one.txt"], "x");

    char missing[] = "no such entry";
    char* bad[] = {missing};
    TArchiveFileList badFiles{bad, 1};
    EXPECT_EQ(ExtractArchive(Archive("lzma_nonsolid").c_str(), 1, A(out_).c_str(), &badFiles, 0, "",
                             nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastArchiveError(0), 1002);
}

int overwriteQuestions = 0;
int32_t VRO_CALL KeepExisting(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*,
                              uint32_t, uint32_t, uint32_t, uint32_t) {
    ++overwriteQuestions;
    return 2;
}

TEST_F(VroLib, OverwriteQuestionOnlyWhenAsked) {
    fs::create_directories(out_ / "data");
    std::ofstream(out_ / "data" / "one.txt") << "old";
    const std::string archive = Archive("store");
    overwriteQuestions = 0;
    ASSERT_NE(ExtractArchive(archive.c_str(), 1, A(out_).c_str(), nullptr, 1, "", nullptr, nullptr,
                             nullptr, KeepExisting),
              0);
    EXPECT_EQ(overwriteQuestions, 1);
    EXPECT_EQ(Snapshot(out_)[L"data\\one.txt"], "old");
    ASSERT_NE(ExtractArchive(archive.c_str(), 1, A(out_).c_str(), nullptr, 0, "", nullptr, nullptr,
                             nullptr, KeepExisting),
              0);
    EXPECT_EQ(overwriteQuestions, 1);
    EXPECT_EQ(Snapshot(out_)[L"data\\one.txt"], "x");
}

TEST_F(VroLib, UnsafeEntriesAreRefusedBeforeWriting) {
    using qv::sevenzip::test::MakeStoredArchive;
    for (const char16_t* bad : {u"..\\evil.txt", u"C:\\evil.txt", u"ok.txt:stream", u"NUL.txt"}) {
        std::string bytes = MakeStoredArchive({{u"good.txt", "good"}, {bad, "evil"}});
        fs::path archive = ArchiveDir() / "unsafe.7z";
        std::ofstream(archive, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        fs::remove_all(out_);
        fs::path target = out_ / "inner";
        std::string error;
        EXPECT_FALSE(ExtractAll(A(archive), "", A(target), nullptr, true, true, error));
        EXPECT_EQ(error, "#1002");
        EXPECT_FALSE(fs::exists(out_ / "evil.txt"));
        EXPECT_FALSE(fs::exists(target / "good.txt"));
    }
}

TEST_F(VroLib, LongTargetPathsUseTheWideApi) {
    std::string target = A(out_);
    while (target.size() < 300) target += "\\a-rather-long-folder-name";
    std::string error;
    ASSERT_TRUE(ExtractAll(Archive("lzma2_level9"), "", target, nullptr, true, true, error))
        << error;
    std::wstring check = L"\\\\?\\" + fs::path(target).wstring() + L"\\data\\one.txt";
    EXPECT_NE(GetFileAttributesW(check.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
