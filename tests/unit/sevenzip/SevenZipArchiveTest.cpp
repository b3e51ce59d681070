// Archives made by 7zz during the test run, read back by our reader.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "ArchiveError.h"
#include "ArchiveFixture.h"
#include "ArchiveReader.h"
#include "Extractor.h"
#include "StdioFiles.h"
#include "Utf16.h"

namespace qv::sevenzip::test {
namespace {

// One source tree for all cases: text, random and code-like data of sizes that
// cross LZMA2 chunk limits, empty files, empty folders and unicode names.
class SevenZipArchiveTest : public ::testing::Test {
  protected:
    // Builds one source tree per test suite and records its Snapshot in expected_, which every
    // extraction is compared against. The statics are raw pointers so they outlive each test, and
    // TearDownTestSuite frees them.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        fs::path src = dir_->path() / "src";
        // These file sizes are summed again in the progress total checked below.
        WriteFileBytes(src / "readme.txt", TextData(70000, 1));
        WriteFileBytes(src / "data/big.txt", TextData(2500000, 2));
        WriteFileBytes(src / "data/noise.bin", RandomData(300000, 3));
        WriteFileBytes(src / "data/prog.exe", CodeLikeData(200000, 4));
        // A real x86-64 program, and the same with an AArch64 machine field: 7zz
        // picks BCJ for the first at level 5 (BCJ2 at level 9) and ARM64 for the other.
        const std::string elf = ReadFileBytes("/bin/true");
        // Stops setup if the system program is missing or too small to be a real executable.
        ASSERT_GT(elf.size(), 1000u);
        WriteFileBytes(src / "bin/true", elf);
        // The copy differs from the original only in bytes 18 and 19.
        std::string arm = elf;
        arm[18] = char(0xB7);
        arm[19] = 0;
        WriteFileBytes(src / "bin/true-arm64", arm);
        // 7zz looks for programs among executable files.
        for (const char* p : {"bin/true", "bin/true-arm64"})
            fs::permissions(src / p, fs::perms::owner_exec, fs::perm_options::add);
        // An empty file and a one-byte file, each an edge of the size handling.
        WriteFileBytes(src / "data/empty.txt", "");
        WriteFileBytes(src / "data/one.txt", "x");
        // A folder holding only an empty folder, so it appears in the archive only as folder
        // entries.
        fs::create_directories(src / "empty folder/inner");
        WriteFileBytes(src / "unicode/\u00e9t\u00e9 \u65e5\u672c.txt", TextData(5000, 5));
        // Taken after every file is written, so it includes the folders as well as the files.
        expected_ = new std::map<std::string, std::string>(Snapshot(src));
    }
    static void TearDownTestSuite() {
        delete expected_;
        delete dir_;
    }

    // Makes `name` from the source tree with the 7zz switches.
    static fs::path MakeArchive(const std::string& name, const std::string& switches) {
        fs::path archive = dir_->path() / name;
        // "a" adds to an existing archive, and some names are rebuilt with other switches, as
        // secret.7z is. Removing the old file first makes each archive hold only this run's
        // contents.
        fs::remove(archive);
        // Running in src and adding "." gives relative names such as "data/big.txt". The quotes
        // keep the path one shell argument.
        Run7zz(dir_->path() / "src", "a -t7z " + switches + " '" + archive.string() + "' .");
        return archive;
    }

    // Extracts every entry into a freshly emptied "out" folder and returns its Snapshot. The
    // reader gets the password through a callback, and an empty optional means no password is
    // offered.
    static std::map<std::string, std::string> ExtractAll(const fs::path& archive,
                                                         std::optional<std::u16string> pw = {},
                                                         bool overlapWrites = false) {
        fs::path out = dir_->path() / "out";
        // Clearing first keeps files from an earlier call out of this result.
        fs::remove_all(out);
        fs::create_directories(out);
        StdioInFile file(archive);
        ArchiveReader reader(file, [pw] { return pw; });
        DirectoryTarget target(out);
        ExtractEntries(reader, std::vector<bool>(reader.Entries().size(), true), &target, nullptr,
                       overlapWrites);
        return Snapshot(out);
    }

    static TempDir* dir_;
    static std::map<std::string, std::string>* expected_;
};

TempDir* SevenZipArchiveTest::dir_ = nullptr;
std::map<std::string, std::string>* SevenZipArchiveTest::expected_ = nullptr;

struct MethodCase {
    const char* label;
    const char* switches;
};

// Each case compresses the same tree with different 7zz switches: methods, levels, solid or not,
// filters and coder bindings.
const MethodCase kMethodCases[] = {
    {"store", "-mx=0"},
    {"lzma2_level1", "-mx=1"},
    {"lzma2_level5", "-mx=5"},
    {"lzma2_level9", "-mx=9"},
    {"lzma2_level9_nonsolid", "-mx=9 -ms=off"},
    {"lzma2_small_dict_solid_blocks", "-m0=LZMA2:d=64k -ms=e"},
    {"lzma_level3", "-m0=LZMA -mx=3"},
    {"lzma_level7_nonsolid_plain_header", "-m0=LZMA -mx=7 -ms=off -mhc=off"},
    {"lzma_lc4_lp2_pb3", "-m0=LZMA:lc=4:lp=2:pb=3"},
    {"lzma_eos_marker", "-m0=LZMA:eos"},
    {"bcj_lzma", "-m0=BCJ -m1=LZMA"},
    {"bcj_lzma2_level9", "-mx=9 -mf=BCJ"},
    {"bcj2", "-m0=BCJ2 -m1=LZMA:d=1m -m2=LZMA:d=64k -m3=LZMA:d=64k -mb0s0:1 -mb0s1:2 -mb0s2:3"},
    {"arm64_lzma2", "-m0=ARM64 -m1=LZMA2"},
    {"delta4_lzma2", "-m0=Delta:4 -m1=LZMA2"},
    {"copy_method", "-m0=Copy"},
    {"multithreaded_lzma2_blocks", "-mx=5 -mmt=2 -md=1m"},
};

class MethodTable : public SevenZipArchiveTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTable, ExtractsTheTreeExactly) {
    fs::path archive = MakeArchive(std::string(GetParam().label) + ".7z", GetParam().switches);
    EXPECT_EQ(ExtractAll(archive), *expected_);
    // The second pass must give the same tree with decoding and writing on separate threads.
    EXPECT_EQ(ExtractAll(archive, {}, true), *expected_) << "decoding and writing overlapped";
}

INSTANTIATE_TEST_SUITE_P(SevenZip, MethodTable, ::testing::ValuesIn(kMethodCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The method table covers 7zz's own filter choices for programs at the default levels.
TEST_F(SevenZipArchiveTest, DefaultLevelsUseTheBranchFilters) {
    // Collects the method id of every coder in every folder of the archive.
    auto methods = [](const fs::path& archive) {
        StdioInFile file(archive);
        ArchiveReader reader(file, {});
        std::set<uint64_t> m;
        for (const Folder& f : reader.Folders())
            for (const Coder& c : f.coders) m.insert(c.method);
        return m;
    };
    auto level5 = methods(MakeArchive("filters5.7z", "-mx=5"));
    EXPECT_TRUE(level5.count(kMethodBcj) && level5.count(kMethodArm64) &&
                level5.count(kMethodLzma2));
    auto level9 = methods(MakeArchive("filters9.7z", "-mx=9"));
    EXPECT_TRUE(level9.count(kMethodBcj2) && level9.count(kMethodLzma));
}

TEST_F(SevenZipArchiveTest, ListsNamesInArchiveOrderWithSizesAndFolders) {
    fs::path archive = MakeArchive("list.7z", "-mx=1");
    StdioInFile file(archive);
    ArchiveReader reader(file, {});
    std::map<std::string, uint64_t> files;
    std::set<std::string> folders;
    // Folder entries are kept apart from files. Names use "/" between parts, as in "data/big.txt".
    for (const Entry& e : reader.Entries()) {
        if (e.isDirectory)
            folders.insert(Utf16ToUtf8(e.name));
        else
            files[Utf16ToUtf8(e.name)] = e.size;
    }
    EXPECT_EQ(files.at("data/big.txt"), 2500000u);
    EXPECT_EQ(files.at("data/empty.txt"), 0u);
    EXPECT_EQ(files.count("unicode/\u00e9t\u00e9 \u65e5\u672c.txt"), 1u);
    EXPECT_EQ(folders.count("empty folder/inner"), 1u);
}

TEST_F(SevenZipArchiveTest, EncryptedArchivesNeedTheRightPassword) {
    // Tried with header encryption off and on. The same archive name is rebuilt each round, which
    // MakeArchive allows by removing it first.
    for (const char* he : {"-mhe=off", "-mhe=on"}) {
        SCOPED_TRACE(he);
        fs::path archive = MakeArchive("secret.7z", std::string("-mx=3 -psecret ") + he);
        EXPECT_EQ(ExtractAll(archive, u"secret"), *expected_);
        // ExtractAll also opens the reader, so the WrongPassword may come from opening or from
        // extracting; either passes.
        try {
            ExtractAll(archive, u"wrong");
            ADD_FAILURE() << "a wrong password extracted";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::WrongPassword);
        }
        try {
            // The callback offers no password at all, which must also end as WrongPassword.
            ExtractAll(archive, std::nullopt);
            ADD_FAILURE() << "extracted without a password";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::WrongPassword);
        }
    }
}

TEST_F(SevenZipArchiveTest, VerifyPasswordCatchesAWrongPasswordBeforeExtraction) {
    fs::path archive = MakeArchive("probe.7z", "-mx=5 -pright");
    StdioInFile file(archive);
    // Both readers read from the same open file.
    ArchiveReader wrong(file, [] { return std::u16string(u"left"); });
    EXPECT_THROW(VerifyPassword(wrong, 1 << 20), ArchiveError);
    ArchiveReader right(file, [] { return std::u16string(u"right"); });
    EXPECT_NO_THROW(VerifyPassword(right, 1 << 20));
}

TEST_F(SevenZipArchiveTest, UnicodePasswordsAreUsedAsUtf16) {
    // The password includes non-ASCII characters, and the reader is given the same characters as
    // UTF-16.
    fs::path archive = MakeArchive("upw.7z", "-mx=1 -mhe=on -p\u00fcber\u65e5");
    EXPECT_EQ(ExtractAll(archive, u"\u00fcber\u65e5"), *expected_);
}

TEST_F(SevenZipArchiveTest, MissingArchiveIsNotFound) {
    try {
        // The constructor is what must throw, so ADD_FAILURE runs only if a missing file opened.
        StdioInFile file(dir_->path() / "nope.7z");
        ADD_FAILURE();
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
    }
}

TEST_F(SevenZipArchiveTest, OtherFormatsAndMethodsAreUnsupported) {
    fs::path zip = dir_->path() / "x.zip";
    // Three archives that must be refused: a zip container, and two 7z archives using PPMd and
    // BZip2.
    Run7zz(dir_->path() / "src", "a -tzip '" + zip.string() + "' readme.txt");
    fs::path ppmd = dir_->path() / "ppmd.7z";
    Run7zz(dir_->path() / "src", "a -t7z -m0=PPMd '" + ppmd.string() + "' readme.txt");
    fs::path bzip = dir_->path() / "bzip2.7z";
    Run7zz(dir_->path() / "src", "a -t7z -m0=BZip2 -mhc=off '" + bzip.string() + "' readme.txt");
    for (const fs::path& p : {zip, ppmd, bzip}) {
        SCOPED_TRACE(p.string());
        StdioInFile file(p);
        try {
            // The Unsupported error must come from opening, before any extraction.
            ArchiveReader reader(file, {});
            ADD_FAILURE() << "opened";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Unsupported);
        }
    }
}

// Every truncation and a spread of single-byte changes end in an ArchiveError
// or (where a byte is not covered by any check) in the exact original data.
TEST_F(SevenZipArchiveTest, DamagedArchivesFailCleanly) {
    fs::path small = dir_->path() / "small.7z";
    Run7zz(dir_->path() / "src", "a -t7z -mx=5 '" + small.string() + "' readme.txt data/one.txt");
    const std::string good = ReadFileBytes(small);
    fs::path bad = dir_->path() / "bad.7z";
    // Each damaged copy must either throw an ArchiveError or extract readme.txt byte for byte. If
    // extraction succeeds without readme.txt, got.at throws a non-ArchiveError exception and the
    // test fails.
    auto attempt = [&](const std::string& bytes) {
        WriteFileBytes(bad, bytes);
        try {
            auto got = ExtractAll(bad);
            EXPECT_EQ(got.at("readme.txt"), expected_->at("readme.txt"));
        } catch (const ArchiveError&) {
        }
    };
    // Step 1 + len/8 tries every length below 9, then grows by about an eighth: for example 8, 10,
    // 12, and later 80, 91.
    for (size_t len = 0; len < good.size(); len += 1 + len / 8) attempt(good.substr(0, len));
    // Every one of the first 17 bytes is changed, then the gaps widen by about a sixteenth. XOR
    // with 0x5A changes four bits of the byte.
    for (size_t pos = 0; pos < good.size(); pos += 1 + pos / 16) {
        std::string b = good;
        b[pos] = char(b[pos] ^ 0x5A);
        attempt(b);
    }
}

// Records every done value and the last total. Progress returns false on the call that brings the
// count to stopAfter. With stopAfter = 3, calls one and two continue and the third cancels.
struct Recorder : ExtractObserver {
    std::vector<uint64_t> done;
    uint64_t total = 0;
    size_t stopAfter = SIZE_MAX;
    bool Progress(const Entry&, uint64_t d, uint64_t t) override {
        done.push_back(d);
        total = t;
        return done.size() < stopAfter;
    }
};

TEST_F(SevenZipArchiveTest, ProgressGrowsToTheTotalAndACancelStops) {
    fs::path archive = MakeArchive("progress.7z", "-mx=1");
    StdioInFile file(archive);
    ArchiveReader reader(file, {});
    std::vector<bool> all(reader.Entries().size(), true);
    Recorder rec;
    // With no target nothing is written, but progress is still reported across the whole decode.
    ExtractEntries(reader, all, nullptr, &rec);
    ASSERT_GT(rec.done.size(), 3u);
    EXPECT_TRUE(std::is_sorted(rec.done.begin(), rec.done.end()));
    EXPECT_EQ(rec.done.back(), rec.total);
    // The total is the sum of all file sizes. The two programs share one size, the empty file adds
    // 0 and one.txt adds 1, so the listed sizes come to 3075001 plus twice the program size.
    EXPECT_EQ(rec.total, 70000u + 2500000 + 300000 + 200000 + 1 + 5000 +
                             2 * fs::file_size(dir_->path() / "src/bin/true"));

    fs::path out = dir_->path() / "cancel";
    fs::remove_all(out);
    DirectoryTarget target(out);
    Recorder stop;
    stop.stopAfter = 3;
    try {
        ExtractEntries(reader, all, &target, &stop);
        ADD_FAILURE() << "not cancelled";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Cancelled);
    }
    // The cancel answer stops the calls: no progress is reported after the third.
    EXPECT_EQ(stop.done.size(), 3u);
    // The file being written when the cancel came is removed, not left half-written.
    for (auto& [name, data] : Snapshot(out)) {
        if (data != "<dir>") {
            EXPECT_EQ(data, expected_->at(name)) << name;
        }
    }
}

TEST_F(SevenZipArchiveTest, SelectedEntriesOnly) {
    fs::path archive = MakeArchive("select.7z", "-mx=1");
    StdioInFile file(archive);
    ArchiveReader reader(file, {});
    std::vector<bool> sel(reader.Entries().size(), false);
    // Selects by exact UTF-16 name, so only one entry is true.
    for (size_t i = 0; i < sel.size(); ++i) sel[i] = reader.Entries()[i].name == u"data/noise.bin";
    fs::path out = dir_->path() / "sel";
    DirectoryTarget target(out);
    ExtractEntries(reader, sel, &target, nullptr);
    auto got = Snapshot(out);
    // The file's folder is created as well, giving two Snapshot entries.
    EXPECT_EQ(got.size(), 2u);  // data/ and the file
    EXPECT_EQ(got.at("data/noise.bin"), expected_->at("data/noise.bin"));
}

}  // namespace
}  // namespace qv::sevenzip::test
