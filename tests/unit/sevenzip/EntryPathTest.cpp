/*
 * Checks how SafeEntryPath splits archive entry names into path parts and which names it refuses
 * with an UnsafePath error. It then checks two extraction rules on archives from
 * MakeStoredArchive. First, one unsafe selected name stops the whole extraction before anything is
 * written. Second, a CRC mismatch gives a DataError: files finished before the damaged one are
 * kept, and the damaged one is removed.
 */
#include <gtest/gtest.h>

#include "ArchiveError.h"
#include "ArchiveFixture.h"
#include "ArchiveReader.h"
#include "EntryPath.h"
#include "Extractor.h"
#include "StdioFiles.h"

namespace qv::sevenzip::test {
namespace {

TEST(EntryPath, SplitsPlainNames) {
    using V = std::vector<std::u16string>;
    // Slash and backslash both separate parts.
    EXPECT_EQ(SafeEntryPath(u"a/b\\c.txt"), (V{u"a", u"b", u"c.txt"}));
    // Leading "./", doubled separators and a trailing separator leave no empty or "." parts
    // behind.
    EXPECT_EQ(SafeEntryPath(u"./a//b/"), (V{u"a", u"b"}));
    // Dots inside or at the start of a part are kept; only a whole ".." part counts.
    EXPECT_EQ(SafeEntryPath(u"..a/b..c/.d"), (V{u"..a", u"b..c", u".d"}));
    // Device names are refused only as a whole stem, so "COM10" and "nul1.txt" pass while "com1"
    // and "nul.txt" below fail.
    EXPECT_EQ(SafeEntryPath(u"console/COM10/nul1.txt"), (V{u"console", u"COM10", u"nul1.txt"}));
    EXPECT_EQ(SafeEntryPath(u"\u65e5\u672c/x"), (V{u"\u65e5\u672c", u"x"}));
}

TEST(EntryPath, RefusesNamesThatLeaveTheTarget) {
    // Every name here must throw an ArchiveError of kind UnsafePath. The list covers empty names,
    // rooted and drive paths, stream colons, device names in any case or with an extension,
    // trailing dots or spaces, wildcard and control characters, and names that reduce to no part
    // at all.
    for (const char16_t* name : {u"",
                                 u"/etc/passwd",
                                 u"\\windows\\x",
                                 u"\\\\server\\share\\x",
                                 u"..",
                                 u"a/../../b",
                                 u"a\\..\\b",
                                 u"C:\\x",
                                 u"C:x",
                                 u"file.txt:stream",
                                 u"a/b:$DATA",
                                 u"CON",
                                 u"nul.txt",
                                 u"a/Aux.log",
                                 u"com1",
                                 u"LPT9.x",
                                 u"COM\u00b9",
                                 u"conin$",
                                 u"a/name.",
                                 u"a/name ",
                                 u"a/.. ",
                                 u"wild*.txt",
                                 u"q?",
                                 u"a|b",
                                 u"tab\there",
                                 u"./.",
                                 u"//"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        try {
            SafeEntryPath(name);
            // Reached only when SafeEntryPath returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::UnsafePath);
        }
    }
}

// An archive with one bad name is refused before any file is written.
TEST(EntryPath, ExtractionRefusesTheWholeArchiveFirst) {
    TempDir dir;
    const std::string bytes =
        MakeStoredArchive({{u"good.txt", "fine"}, {u"../escape.txt", "bad"}, {u"z.txt", "z"}});
    WriteFileBytes(dir.path() / "evil.7z", bytes);
    StdioInFile file(dir.path() / "evil.7z");
    ArchiveReader reader(file, {});
    // Opening the reader does not reject the bad name; the refusal comes from ExtractEntries.
    ASSERT_EQ(reader.Entries().size(), 3u);
    DirectoryTarget target(dir.path() / "out" / "inner");
    try {
        // "good.txt" comes before the bad entry in archive order, yet it must not be written
        // either.
        ExtractEntries(reader, {true, true, true}, &target, nullptr);
        ADD_FAILURE() << "extracted";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::UnsafePath);
    }
    // Not even the parent of the target folder may be created.
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
    // The same archive without the bad entry selected extracts.
    ExtractEntries(reader, {true, false, true}, &target, nullptr);
    EXPECT_EQ(ReadFileBytes(dir.path() / "out/inner/good.txt"), "fine");
}

TEST(StoredArchive, CrcMismatchIsADataErrorAndTheFileIsRemoved) {
    TempDir dir;
    std::string bytes = MakeStoredArchive({{u"a.txt", "hello"}, {u"b.txt", "world"}});
    // Packed data starts at byte 32, after the signature and start headers. "hello" fills offsets
    // 32 to 36, so 32 + 7 is the third byte of "world".
    bytes[32 + 7] ^= 1;  // inside "world"
    WriteFileBytes(dir.path() / "x.7z", bytes);
    StdioInFile file(dir.path() / "x.7z");
    ArchiveReader reader(file, {});
    DirectoryTarget target(dir.path() / "out");
    try {
        ExtractEntries(reader, {true, true}, &target, nullptr);
        ADD_FAILURE();
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::DataError);
    }
    // The entry finished before the damaged one stays, while the damaged file is removed rather
    // than left with bad content.
    EXPECT_EQ(ReadFileBytes(dir.path() / "out/a.txt"), "hello");
    EXPECT_FALSE(fs::exists(dir.path() / "out/b.txt"));
}

}  // namespace
}  // namespace qv::sevenzip::test
