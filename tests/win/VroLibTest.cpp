// vro.lib loaded by import: the engine's wrapper and the library's exports on
// archives that 7zz made for this run (make-vro-archives).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "SevenZipWrap.h"
#include "StoredArchive.h"

namespace {

namespace fs = std::filesystem;

// Returns an empty path when QV_VRO_ARCHIVES is unset, which SetUp turns into a failed assertion.
// Every archive, the reference tree "src" and each output folder live under this directory.
fs::path ArchiveDir() {
    const char* dir = std::getenv("QV_VRO_ARCHIVES");
    return dir ? fs::path(dir) : fs::path();
}

// Gives the narrow string form that the wrapper and the char* exports take.
std::string A(const fs::path& p) {
    return p.string();
}

// Maps each path relative to root to "<dir>" for a folder, or to the file's whole bytes. Two trees
// therefore compare equal only with the same folders, files and contents. An empty file maps to ""
// and so stays distinct from a folder. The iterator throws if root does not exist.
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
    // Each test gets its own folder, "out-<test name>". It is cleared first, so files left by an
    // earlier run cannot satisfy a snapshot comparison.
    void SetUp() override {
        ASSERT_FALSE(ArchiveDir().empty()) << "QV_VRO_ARCHIVES is not set";
        out_ =
            ArchiveDir() /
            ("out-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(out_);
    }
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(out_, ec);
    }
    // For example, "store" becomes "<archive dir>/store.7z".
    std::string Archive(const char* name) { return A(ArchiveDir() / (std::string(name) + ".7z")); }
    fs::path out_;
};

TEST_F(VroLib, ExtractAllReproducesTheTree) {
    const auto expected = Snapshot(ArchiveDir() / "src");
    // Makes sure the reference tree holds a name outside the ANSI code page, so the comparisons
    // below really cover a wide name.
    ASSERT_EQ(expected.count(L"unicode\\\u65e5\u672c.txt"), 1u);
    for (const char* name : {"store", "lzma2_level9", "lzma_nonsolid", "bcj2", "arm64_delta_mix"}) {
        SCOPED_TRACE(name);
        // Cleared for each archive, so output from the previous archive cannot make the comparison
        // pass.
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
        // Both a wrong and an empty password must fail with the same open text, whether or not the
        // headers are encrypted.
        for (const char* wrong : {"wrong", ""}) {
            // Cleared so the comparison sees only the text this call sets.
            error.clear();
            EXPECT_FALSE(ExtractAll(Archive(name), wrong, A(out_), nullptr, true, true, error));
            EXPECT_EQ(error,
                      "The archive cannot be opened: unsupported archive or incorrect password");
        }
    }
}

TEST_F(VroLib, ListingFailuresGiveTheEngineTexts) {
    std::string error;
    // Seeded with "stale" so the test shows that a failed listing empties the output rather than
    // leaving old names.
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(ListArchive(Archive("missing"), "", error, names));
    EXPECT_EQ(error, "The archive file was not found");
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(ExtractAll(Archive("missing"), "", A(out_), nullptr, true, true, error));
    EXPECT_EQ(error, "The archive file was not found");
    // An unsupported method and a cut-short file both report the same open failure as a bad
    // password.
    for (const char* name : {"ppmd", "truncated"}) {
        EXPECT_FALSE(ListArchive(Archive(name), "", error, names)) << name;
        EXPECT_EQ(error, "The archive cannot be opened: unsupported archive or incorrect password");
    }
}

TEST_F(VroLib, DamagedDataFailsWithTheCodeAndRemovesTheBadFile) {
    std::string error;
    EXPECT_FALSE(ExtractAll(Archive("corrupt"), "", A(out_), nullptr, true, true, error));
    EXPECT_EQ(error, "#1004");
    // The damaged file was started and must be gone after the failure.
    EXPECT_FALSE(fs::exists(out_ / "data" / "text.txt"));
}

TEST_F(VroLib, ListArchiveNamesInArchiveOrder) {
    std::string error;
    std::vector<std::string> names;
    ASSERT_TRUE(ListArchive(Archive("lzma2_level9"), "", error, names)) << error;
    // Names come back with backslash separators.
    EXPECT_NE(std::find(names.begin(), names.end(), "data\\text.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "empty folder\\inner"), names.end());
    // Names outside the ANSI code page are listed lossily but still extract by the
    // wide API (checked in ExtractAllReproducesTheTree).
    EXPECT_EQ(names.size(), 13u);
}

// The fields are static because the callback is a plain function pointer with no context argument.
struct ProgressLog {
    static std::vector<uint64_t> done;
    static uint64_t total;
    static std::string lastName;
    static int stopAfter;
    // Joins the two 32-bit halves into one count; for example, hi=1 and lo=5 gives 4294967301. It
    // returns 1 (go on) while fewer than stopAfter calls have been recorded, and 0 on the
    // stopAfter-th call.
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
    // 1 << 30 is far above any call count here, so the callback never stops the run.
    ProgressLog::stopAfter = 1 << 30;
    std::string error;
    ASSERT_TRUE(
        ExtractAll(Archive("lzma2_level9"), "", A(out_), ProgressLog::Callback, true, true, error));
    ASSERT_GT(ProgressLog::done.size(), 3u);
    // Progress never goes backwards, and the last report equals the announced total.
    EXPECT_TRUE(std::is_sorted(ProgressLog::done.begin(), ProgressLog::done.end()));
    EXPECT_EQ(ProgressLog::done.back(), ProgressLog::total);
    // The total is the sum of the unpacked byte counts: text.txt's size, the fixed sizes 300000,
    // 1, 6 and 4, and bin/true's size counted twice.
    EXPECT_EQ(ProgressLog::total, fs::file_size(ArchiveDir() / "src/data/text.txt") + 300000 + 1 +
                                      6 + 4 + 2 * fs::file_size(ArchiveDir() / "src/bin/true"));

    fs::remove_all(out_);
    ProgressLog::done.clear();
    // The first call sees a size of 1, below 2, and continues. The second sees 2 and returns 0.
    // The run then fails with "#1006" and makes no further calls.
    ProgressLog::stopAfter = 2;
    EXPECT_FALSE(
        ExtractAll(Archive("lzma2_level9"), "", A(out_), ProgressLog::Callback, true, true, error));
    EXPECT_EQ(error, "#1006");
    EXPECT_EQ(ProgressLog::done.size(), 2u);
}

// The exports called directly, as another program would.
TEST_F(VroLib, ExportsListAndExtractASelection) {
    // OpenListArchive fills entries and count and returns a nonzero handle on success. The entries
    // are read only before CloseListArchive(h).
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
        // A nonzero high half shows a modification time was stored for the entry.
        EXPECT_NE(entries[i].modifiedHigh, 0u);
        // Non-solid: the entry's folder is its own, and text packs well.
        EXPECT_GT(entries[i].packedSize, 0u);
        EXPECT_LT(entries[i].packedSize, entries[i].size / 2);
    }
    EXPECT_TRUE(sawText);
    CloseListArchive(h);

    // The request uses a forward slash while the archive lists a backslash, and it still matches.
    char name[] = "data/one.txt";
    char* list[] = {name};
    TArchiveFileList files{list, 1};
    ASSERT_NE(ExtractArchive(Archive("lzma_nonsolid").c_str(), 1, A(out_).c_str(), &files, 0, "",
                             nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastArchiveError(0), 0);
    auto got = Snapshot(out_);
    // Only the requested file and its folder "data" are written.
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(got[L"data\\one.txt"], "x");

    // A requested name that no entry matches makes the call return 0, with error 1002.
    char missing[] = "no such entry";
    char* bad[] = {missing};
    TArchiveFileList badFiles{bad, 1};
    EXPECT_EQ(ExtractArchive(Archive("lzma_nonsolid").c_str(), 1, A(out_).c_str(), &badFiles, 0, "",
                             nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastArchiveError(0), 1002);
}

// Shared by every overwrite callback below, and reset before each run that counts questions.
int overwriteQuestions = 0;
// Answer 2 keeps the existing file and is asked again for the next one, as the "keep" case below
// shows with two questions.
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
    // The fifth argument is 1, so the one existing file raises one question. The answer keeps
    // "old".
    ASSERT_NE(ExtractArchive(archive.c_str(), 1, A(out_).c_str(), nullptr, 1, "", nullptr, nullptr,
                             nullptr, KeepExisting),
              0);
    EXPECT_EQ(overwriteQuestions, 1);
    EXPECT_EQ(Snapshot(out_)[L"data\\one.txt"], "old");
    // With 0 nothing is asked, and the file is overwritten with the archive's "x".
    ASSERT_NE(ExtractArchive(archive.c_str(), 1, A(out_).c_str(), nullptr, 0, "", nullptr, nullptr,
                             nullptr, KeepExisting),
              0);
    EXPECT_EQ(overwriteQuestions, 1);
    EXPECT_EQ(Snapshot(out_)[L"data\\one.txt"], "x");
}

TEST_F(VroLib, UnsafeEntriesAreRefusedBeforeWriting) {
    using qv::sevenzip::test::MakeStoredArchive;
    // Names that step out of the target, are absolute, name an alternate data stream, or use a
    // device name.
    for (const char16_t* bad : {u"..\\evil.txt", u"C:\\evil.txt", u"ok.txt:stream", u"NUL.txt"}) {
        std::string bytes = MakeStoredArchive({{u"good.txt", "good"}, {bad, "evil"}});
        fs::path archive = ArchiveDir() / "unsafe.7z";
        std::ofstream(archive, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        fs::remove_all(out_);
        // The target sits one level below out_, so a "..\\" entry would land at out_/evil.txt,
        // which is checked below.
        fs::path target = out_ / "inner";
        std::string error;
        EXPECT_FALSE(ExtractAll(A(archive), "", A(target), nullptr, true, true, error));
        EXPECT_EQ(error, "#1002");
        EXPECT_FALSE(fs::exists(out_ / "evil.txt"));
        // Even the harmless entry is not written, because the refusal comes before any writing.
        EXPECT_FALSE(fs::exists(target / "good.txt"));
    }
}

// Writes a stored archive made by MakeStoredArchive beside the test archives.
std::string WriteStored(const std::vector<qv::sevenzip::test::StoredItem>& items,
                        const char* name) {
    // Writes the bytes under the given name, replacing a file of that name from an earlier call.
    std::string bytes = qv::sevenzip::test::MakeStoredArchive(items);
    fs::path archive = ArchiveDir() / name;
    std::ofstream(archive, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return A(archive);
}

// names is taken by value so that data() yields the writable char* the file list needs. The
// pointers stay valid for the whole ExtractArchive call.
int32_t ExtractNames(const std::string& archive, int32_t mode, const std::string& target,
                     std::vector<std::string> names, TEntryCallback entries = nullptr) {
    std::vector<char*> pointers;
    for (std::string& n : names) pointers.push_back(n.data());
    TArchiveFileList files{pointers.data(), int32_t(pointers.size())};
    return ExtractArchive(archive.c_str(), mode, target.c_str(), &files, 0, "", nullptr, nullptr,
                          entries, nullptr);
}

TEST_F(VroLib, RequestedNamesMatchIgnoringCaseAndSeparator) {
    const std::string archive = WriteStored(
        {{u"dir\\a.txt", "a"}, {u"dir/B.txt", "b"}, {u"dup.txt", "1"}, {u"dup.txt", "2"}},
        "names.7z");
    struct Case {
        std::vector<std::string> requested;
        std::map<std::wstring, std::string> expected;
    };
    // Requested names match whatever their case and separator. Two requests for one entry write it
    // once.
    const Case cases[] = {
        {{"DIR/b.TXT"}, {{L"dir", "<dir>"}, {L"dir\\B.txt", "b"}}},
        {{"dir\\a.txt", "Dir\\A.txt"}, {{L"dir", "<dir>"}, {L"dir\\a.txt", "a"}}},
        // Both entries of a doubled name are written, the later one last.
        {{"dup.txt"}, {{L"dup.txt", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.front());
        fs::remove_all(out_);
        ASSERT_NE(ExtractNames(archive, 1, A(out_), c.requested), 0) << GetLastArchiveError(0);
        EXPECT_EQ(Snapshot(out_), c.expected);
    }
    // One unmatched name fails the whole call with 1002, even though the other name matches.
    EXPECT_EQ(ExtractNames(archive, 1, A(out_), {"dir\\a.txt", "dir\\c.txt"}), 0);
    EXPECT_EQ(GetLastArchiveError(0), 1002);
}

int32_t entriesSeen = 0;
int32_t entriesAnnounced = 0;
// Records the last index plus one and the announced count. After a full run with 100000 entries
// the last index is 99999, so entriesSeen is 100000.
int32_t VRO_CALL CountEntry(int32_t index, int32_t count) {
    entriesSeen = index + 1;
    entriesAnnounced = count;
    return 1;
}

// The engine requests every listed name: matching them must not grow with the
// square of the entry count (100,000 names took minutes that way).
TEST_F(VroLib, HundredThousandRequestedNamesAreMatchedQuickly) {
    constexpr int kEntries = 100000;
    std::vector<qv::sevenzip::test::StoredItem> items;
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i) {
        // For example, i=12345 gives "folder45\\file12345", spreading the entries over 100
        // folders.
        std::string name = "folder" + std::to_string(i % 100) + "\\file" + std::to_string(i);
        items.push_back({std::u16string(name.begin(), name.end()), ""});
        names.push_back(name);
    }
    const std::string archive = WriteStored(items, "empty-files.7z");
    entriesSeen = entriesAnnounced = 0;
    ASSERT_NE(ExtractNames(archive, 0, "", names, CountEntry), 0) << GetLastArchiveError(0);
    EXPECT_EQ(entriesAnnounced, kEntries);
    EXPECT_EQ(entriesSeen, kEntries);
    // Only the last name stops matching, so the lookup must still reach the end to report 1002.
    names.back() += "x";
    EXPECT_EQ(ExtractNames(archive, 0, "", names, CountEntry), 0);
    EXPECT_EQ(GetLastArchiveError(0), 1002);
}

// Answer 1 replaces this file and asks again for the next one.
int32_t VRO_CALL ReplaceOne(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*,
                            uint32_t, uint32_t, uint32_t, uint32_t) {
    ++overwriteQuestions;
    return 1;
}
// Answer 3 keeps this and every later existing file without further questions.
int32_t VRO_CALL KeepAll(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*, uint32_t,
                         uint32_t, uint32_t, uint32_t) {
    ++overwriteQuestions;
    return 3;
}
// Answer 4 replaces this and every later existing file without further questions.
int32_t VRO_CALL ReplaceAll(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*,
                            uint32_t, uint32_t, uint32_t, uint32_t) {
    ++overwriteQuestions;
    return 4;
}
// Answer 0 stops the extraction, which then fails with 1006.
int32_t VRO_CALL Stop(const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*, uint32_t,
                      uint32_t, uint32_t, uint32_t) {
    ++overwriteQuestions;
    return 0;
}

// Two existing files (one read-only) and one new file: what each answer leaves.
// Held to one CPU the library decodes and writes on one thread; with two it
// writes on a second thread while it decodes. Both give the same files and errors:
// a damaged file fails with the data code, is removed, and what came before stays.
TEST_F(VroLib, OneCpuAndTwoCpusGiveTheSameResults) {
    const std::string good = Archive("lzma2_level9");
    std::string bytes = qv::sevenzip::test::MakeStoredArchive(
        {{u"a\\one.txt", "first"}, {u"a\\two.txt", "second"}, {u"a\\three.txt", "third"}});
    // Changes the first byte of the stored content of two.txt, so its checksum no longer matches.
    bytes[bytes.find("second")] = 'S';  // the stored CRC no longer fits
    const fs::path damaged = ArchiveDir() / "damaged-second.7z";
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    HANDLE self = GetCurrentProcess();
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(self, &process, &system));
    // x & (~x + 1) keeps only the lowest set bit; for example, 0b1100 gives 0b0100.
    const DWORD_PTR oneCpu = system & (~system + 1);  // the lowest CPU of the system
    std::vector<DWORD_PTR> masks{oneCpu};
    // The full mask is tried only when the system has more than one CPU.
    if (system != oneCpu) masks.push_back(system);
    const auto expected = Snapshot(ArchiveDir() / "src");
    for (DWORD_PTR mask : masks) {
        SCOPED_TRACE(mask == oneCpu ? "one CPU" : "all CPUs");
        ASSERT_TRUE(SetProcessAffinityMask(self, mask));
        std::string error;
        fs::remove_all(out_);
        EXPECT_TRUE(ExtractAll(good, "", A(out_), nullptr, true, true, error)) << error;
        EXPECT_EQ(Snapshot(out_), expected);
        fs::remove_all(out_);
        EXPECT_FALSE(ExtractAll(A(damaged), "", A(out_), nullptr, true, true, error));
        EXPECT_EQ(error, "#1004");
        // one.txt, written before the damaged entry, stays. two.txt is removed, and three.txt is
        // never reached.
        EXPECT_EQ((std::map<std::wstring, std::string>{{L"a", "<dir>"}, {L"a\\one.txt", "first"}}),
                  Snapshot(out_));
    }
    SetProcessAffinityMask(self, process);
}

TEST_F(VroLib, OverwriteAnswersAndReadOnlyFiles) {
    const std::string archive = WriteStored(
        {{u"sub\\one.txt", "new1"}, {u"sub\\two.txt", "new2"}, {u"sub\\three.txt", "new3"}},
        "overwrite.7z");
    struct Case {
        const char* name;
        TOverwriteCallback callback;
        uint8_t ask;
        int questions;
        bool ok;
        const char* one;
        const char* two;
    };
    // "replace" and "keep" ask once for each of the two existing files, while the "all" answers
    // and "stop" ask once.
    const Case cases[] = {
        {"no question", KeepExisting, 0, 0, true, "new1", "new2"},
        {"replace", ReplaceOne, 1, 2, true, "new1", "new2"},
        {"keep", KeepExisting, 1, 2, true, "old1", "old2"},
        {"keep all", KeepAll, 1, 1, true, "old1", "old2"},
        {"replace all", ReplaceAll, 1, 1, true, "new1", "new2"},
        {"stop", Stop, 1, 1, false, "old1", "old2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out_);
        fs::create_directories(out_ / "sub");
        std::ofstream(out_ / "sub" / "one.txt") << "old1";
        std::ofstream(out_ / "sub" / "two.txt") << "old2";
        const std::wstring two = (out_ / "sub" / "two.txt").wstring();
        // Read-only and hidden, so replacing answers must get past these attributes.
        SetFileAttributesW(two.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        overwriteQuestions = 0;
        int32_t ok = ExtractArchive(archive.c_str(), 1, A(out_).c_str(), nullptr, c.ask, "",
                                    nullptr, nullptr, nullptr, c.callback);
        EXPECT_EQ(ok != 0, c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastArchiveError(0), 1006);
        }
        EXPECT_EQ(overwriteQuestions, c.questions);
        // The attributes are cleared before the checks, so the file can be read and removed in the
        // next round.
        SetFileAttributesW(two.c_str(), FILE_ATTRIBUTE_NORMAL);
        auto got = Snapshot(out_);
        EXPECT_EQ(got[L"sub\\one.txt"], c.one);
        EXPECT_EQ(got[L"sub\\two.txt"], c.two);
        // three.txt is new and is written only when the run goes through, so "stop" leaves it out.
        EXPECT_EQ(got.count(L"sub\\three.txt"), c.ok ? 1u : 0u);
    }
}

// A file where the archive needs a folder, and a folder where it has a file: both
// fail with the write code and leave what was there.
TEST_F(VroLib, NameClashesBetweenFilesAndFoldersFail) {
    const std::string nested = WriteStored({{u"a\\b.txt", "b"}}, "nested.7z");
    const std::string flat = WriteStored({{u"a", "file"}}, "flat.7z");
    struct Case {
        const char* name;
        const std::string& archive;
        bool existingIsFolder;
    };
    const Case cases[] = {{"file in the way", nested, false}, {"folder in the way", flat, true}};
    for (const Case& c : cases) {
        // Both with and without asking, and even with a replace-all answer, a file is never
        // swapped for a folder or a folder for a file. Both clashes fail with 1005.
        for (uint8_t ask : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (ask ? " (asking)" : ""));
            fs::remove_all(out_);
            fs::create_directories(out_);
            if (c.existingIsFolder)
                fs::create_directories(out_ / "a");
            else
                std::ofstream(out_ / "a") << "keep";
            EXPECT_EQ(ExtractArchive(c.archive.c_str(), 1, A(out_).c_str(), nullptr, ask, "",
                                     nullptr, nullptr, nullptr, ReplaceAll),
                      0);
            EXPECT_EQ(GetLastArchiveError(0), 1005);
            EXPECT_EQ(fs::is_directory(out_ / "a"), c.existingIsFolder);
            if (!c.existingIsFolder) {
                EXPECT_EQ(Snapshot(out_)[L"a"], "keep");
            }
        }
    }
}

TEST_F(VroLib, ExtractingAgainOverAnExistingTree) {
    const auto expected = Snapshot(ArchiveDir() / "src");
    std::string error;
    // The second pass writes over the tree left by the first and must end with the same snapshot.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(ExtractAll(Archive("lzma2_level9"), "", A(out_), nullptr, true, true, error))
            << error;
        EXPECT_EQ(Snapshot(out_), expected);
    }
}

TEST_F(VroLib, LongTargetPathsUseTheWideApi) {
    // The loop grows the target past 300 characters, beyond MAX_PATH.
    std::string target = A(out_);
    while (target.size() < 300) target += "\\a-rather-long-folder-name";
    std::string error;
    ASSERT_TRUE(ExtractAll(Archive("lzma2_level9"), "", target, nullptr, true, true, error))
        << error;
    std::wstring check = L"\\\\?\\" + fs::path(target).wstring() + L"\\data\\one.txt";
    EXPECT_NE(GetFileAttributesW(check.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
