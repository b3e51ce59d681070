// What the engine reads back before it undoes anything: the install log's four
// files (whole, parallel, well-formed, only absolute paths) and the write-ahead
// record (every line carrying the MAC of the record's secret), and the hashes
// behind both checks.
#include <gtest/gtest.h>

#include <functional>

#include "KeyedHash.h"
#include "NativeLog.h"
#include "ScriptVariables.h"
#include "UndoPass.h"
#include "WriteAheadText.h"

namespace qv::test {
namespace {

// This pins the hash implementation before the checks below rely on it.
TEST(KeyedHash, KnownVectors) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, test cases 1 and 2; and 6 (a key longer than a block is hashed first).
    EXPECT_EQ(HmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(HmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(HmacSha256Hex(std::string(131, '\xaa'),
                            "Test Using Larger Than Block-Size Key - Hash Key First"),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // The strings are built with an explicit length of 3, because the char* constructor would stop
    // at the NUL byte.
    EXPECT_EQ(BytesOfHex(HexText(std::string("\x00\xff\x10", 3))), std::string("\x00\xff\x10", 3));
}

// Only a drive letter with a backslash, or a UNC path that names both a server and a share, counts
// as absolute. A drive-relative path, a root-relative path, a bare server, an empty server name
// and a digit drive are all refused.
TEST(UndoLogCheck, AbsolutePaths) {
    for (const char* yes : {"C:\\a", "z:\\", "\\\\server\\share", "\\\\server\\share\\x"})
        EXPECT_TRUE(IsAbsoluteWindowsPath(yes)) << yes;
    for (const char* no : {"", "a.txt", "C:a.txt", "C:", "\\a", "..\\a", "\\\\server",
                           "\\\\server\\", "\\\\\\x", "1:\\a"})
        EXPECT_FALSE(IsAbsoluteWindowsPath(no)) << no;
}

// The four files of the log a healthy install writes: a folder, a file in it,
// its registration and a value.
TNativeLogFiles HealthyLog() {
    // The four files are parallel: line i of actions, targets, weights and bitness together form
    // entry i, and every line ends in CR LF. The Unregister File target equals the deleted file,
    // and the registry line's keys after the value name lie inside the value's key.
    return {std::string("Delete Folder\r\nDelete File\r\nUnregister File\r\nDelete Registry\r\n"),
            std::string("C:\\App\r\nC:\\App\\x.dll\r\nC:\\App\\x.dll\r\n"
                        "-2147483646,SOFTWARE\\Co\\App,V,SOFTWARE\\Co\\App,SOFTWARE\\Co\r\n"),
            std::string("1024\r\n1024\r\n102400\r\n1536\r\n"),
            std::string("Win32\r\nWin32\r\nWin32\r\nx64\r\n")};
}

TEST(UndoLogCheck, AWholeLogReadsBack) {
    const TNativeLogRead read = ParseNativeLog(HealthyLog());
    ASSERT_EQ(read.fault, "");
    ASSERT_EQ(read.entries.size(), 4u);
    EXPECT_EQ(read.entries[2].action, "Unregister File");
    // The weight is parsed to a number and the bitness is kept as text.
    EXPECT_EQ(read.entries[3].weight, 1536u);
    EXPECT_EQ(read.entries[3].bitness, "x64");
    // No files at all: no log, nothing to undo.
    EXPECT_EQ(ParseNativeLog(TNativeLogFiles{}).fault, "");
    // Four empty files: a log without entries.
    const TNativeLogRead empty = ParseNativeLog({std::string(), std::string(), std::string(), std::string()});
    EXPECT_EQ(empty.fault, "");
    EXPECT_TRUE(empty.entries.empty());
}

// Every damaged form gives no entries and names what is wrong.
TEST(UndoLogCheck, DamagedLogsAreRefusedWhole) {
    // damage edits a fresh copy of HealthyLog in each case.
    struct Case {
        const char* name;
        std::function<void(TNativeLogFiles&)> damage;
        const char* fault;  // a part of the fault text
    };
    // Halving the targets file leaves its last line without CR LF, which is reported as cut.
    auto cut = [](std::optional<std::string>& f) { f = f->substr(0, f->size() / 2); };
    const Case cases[] = {
        {"one file deleted", [](TNativeLogFiles& f) { f[1].reset(); }, ".native.data.log is missing"},
        {"one file emptied", [](TNativeLogFiles& f) { f[2] = ""; }, "different numbers of lines"},
        {"one file cut in half", [&](TNativeLogFiles& f) { cut(f[1]); }, "is cut"},
        {"one line missing",
         [](TNativeLogFiles& f) { f[1] = f[1]->substr(f[1]->find('\n') + 1); },
         "different numbers of lines"},
        {"garbage in place of the actions",
         [](TNativeLogFiles& f) { f[0] = "x\r\ny\r\nz\r\nw\r\n"; }, "an unknown action"},
        {"a NUL", [](TNativeLogFiles& f) { (*f[3])[2] = '\0'; }, "NUL"},
        {"a weight that is not a number", [](TNativeLogFiles& f) { f[2] = "1\r\n2\r\n-3\r\n4\r\n"; },
         "weight"},
        {"an unknown bitness", [](TNativeLogFiles& f) { f[3] = "Win32\r\nWin32\r\nWin32\r\nx86\r\n"; },
         "bitness"},
        {"a relative file",
         [](TNativeLogFiles& f) {
             // The second target is relative, and the fault numbers entries from 1.
             f[1] = "C:\\App\r\nx.dll\r\nC:\\App\\x.dll\r\n-2147483646,K,V\r\n";
         },
         "entry 2 (Delete File): not one absolute path"},
        {"a relative folder",
         [](TNativeLogFiles& f) {
             // A folder line may list several comma-separated folders, and each one must be
             // absolute.
             f[1] = "C:\\App,..\\up\r\nC:\\App\\x.dll\r\nC:\\App\\x.dll\r\n-2147483646,K,V\r\n";
         },
         "a folder that is not absolute"},
        {"unregistering what was not installed",
         [](TNativeLogFiles& f) {
             // This target matches no Delete File path of the log, whereas the healthy log
             // unregisters exactly the file it deletes.
             f[1] = "C:\\App\r\nC:\\App\\x.dll\r\nC:\\Windows\\evil.exe\r\n-2147483646,K,V\r\n";
         },
         "entry 3 (Unregister File): a file to unregister that the product did not install"},
        {"a created key outside the value's key",
         [](TNativeLogFiles& f) {
             // The created key SYSTEM does not lie under the value's key SOFTWARE\Co.
             f[1] = "C:\\App\r\nC:\\App\\x.dll\r\nC:\\App\\x.dll\r\n-2147483646,SOFTWARE\\Co,V,SYSTEM\r\n";
         },
         "a created key outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNativeLogFiles files = HealthyLog();
        c.damage(files);
        const TNativeLogRead read = ParseNativeLog(files);
        EXPECT_NE(read.fault.find(c.fault), std::string::npos) << read.fault;
        // Any damage discards every entry, so a partly readable log is never undone in part.
        EXPECT_TRUE(read.entries.empty());
    }
}

TEST(UndoLogCheck, TheDigestSeesEveryChange) {
    const TNativeLogFiles files = HealthyLog();
    const std::string digest = NativeLogDigest(files);
    TNativeLogFiles moved = files;
    // A line moved from one file to the next changes the digest although the
    // bytes in all are the same.
    moved[0] = files[0]->substr(0, files[0]->size() - 2);
    moved[1] = "\r\n" + *files[1];
    EXPECT_NE(NativeLogDigest(moved), digest);
    TNativeLogFiles none;
    // Four absent files give a digest different from the healthy one, and recomputing from a fresh
    // copy gives the same digest.
    EXPECT_NE(NativeLogDigest(none), digest);
    EXPECT_EQ(NativeLogDigest(HealthyLog()), digest);
}

// Folder for saved copies; a Restore File step's copy must lie inside it.
constexpr const char* kFiles = "C:\\Cache\\{P}.native.record.files";

// chain starts empty and each SignedRecordLine call carries it on, so every line's MAC depends on
// all the lines before it. That is why removing or inserting a line fails at that point.
std::string SignedRecord(const std::string& key, std::vector<std::vector<std::string>> lines) {
    std::string chain, text;
    for (auto& fields : lines) text += SignedRecordLine(fields, key, chain);
    return text;
}

std::string Healthy(const std::string& key) {
    // The header names version 2 and one created folder. The restore step's copy is kFiles\0,
    // inside the folder. DROP removes the step just before it, the Delete File of b.txt, which
    // leaves two steps.
    return SignedRecord(key, {{"QVRECORD", "2", "C:\\Cache"},
                              {"STEP", "Delete File", "C:\\App\\a.txt", "1024", "Win32"},
                              {"STEP", "Restore File",
                               JoinCommaText({"C:\\App\\b.txt", std::string(kFiles) + "\\0"}), "0",
                               "Win32"},
                              {"STEP", "Delete File", "C:\\App\\b.txt", "1024", "Win32"},
                              {"DROP"}});
}

TEST(WriteAheadText, ASignedRecordReadsBack) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const TRecordRead read = ParseWriteAheadRecord(Healthy(key), key, kFiles);
    ASSERT_EQ(read.check, TRecordCheck::Valid) << read.fault;
    ASSERT_EQ(read.steps.size(), 2u);  // the dropped entry goes, its restore step stays
    EXPECT_EQ(read.steps[1].action, "Restore File");
    EXPECT_EQ(read.createdFolders, std::vector<std::string>{"C:\\Cache"});
    // A torn last line is left out; what came before stands.
    const TRecordRead torn =
        ParseWriteAheadRecord(Healthy(key) + "STEP,Delete File,C:\\App\\c", key, kFiles);
    EXPECT_EQ(torn.check, TRecordCheck::Valid);
    EXPECT_EQ(torn.steps.size(), 2u);
    // More lines chain on from the last MAC.
    std::string chain = read.chain;
    const std::string more =
        Healthy(key) + SignedRecordLine({"STEP", "Delete File", "C:\\App\\c", "1", ""}, key, chain);
    EXPECT_EQ(ParseWriteAheadRecord(more, key, kFiles).steps.size(), 3u);
    // Nothing written yet.
    EXPECT_EQ(ParseWriteAheadRecord("", key, kFiles).check, TRecordCheck::Absent);
    // An empty text and a header cut short both count as Absent, not Refused.
    EXPECT_EQ(ParseWriteAheadRecord("QVREC", key, kFiles).check, TRecordCheck::Absent);
}

TEST(WriteAheadText, PlantedAndEditedRecordsAreRefused) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string healthy = Healthy(key);
    // Only the first occurrence is replaced, and the MACs stay those of healthy.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = healthy;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    std::string withoutFirstStep = healthy;
    const size_t step = healthy.find("STEP");
    withoutFirstStep.erase(step, healthy.find("\r\n", step) + 2 - step);
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        TRecordCheck check;
        const char* fault;
    };
    // A version 1 record without MACs is Unsigned, not Refused. A record signed with another key
    // already fails on its header line. The signed text quotes the Delete File field, which the
    // search string in the insertion case must match.
    const Case cases[] = {
        {"an older engine's record", "QVRECORD,1\r\nSTEP,Delete File,C:\\windows\\win.ini,0,\r\n",
         key, TRecordCheck::Unsigned, "older engine"},
        {"planted without the secret",
         SignedRecord("guessed", {{"QVRECORD", "2"},
                                  {"STEP", "Delete File", "C:\\windows\\win.ini", "0", "Win32"}}),
         key, TRecordCheck::Refused, "line 1: the integrity check fails"},
        {"no secret stored", healthy, "", TRecordCheck::Refused, "no key"},
        {"a path edited", replaced("C:\\App\\a.txt", "C:\\Windows\\a.txt"), key,
         TRecordCheck::Refused, "line 2: the integrity check fails"},
        {"a line taken out", withoutFirstStep, key, TRecordCheck::Refused,
         "line 2: the integrity check fails"},
        {"a line put in", replaced("STEP,\"Delete File\"", "DROP\r\nSTEP,\"Delete File\""), key,
         TRecordCheck::Refused, "the integrity check fails"},
        {"not a record", "MZ\x90\r\n", key, TRecordCheck::Refused, "not a write-ahead record"},
        {"a line of only its MAC", SignedRecord(key, {{"QVRECORD", "2"}, {}}), key,
         TRecordCheck::Refused, "line 2: a line without fields"},
        {"a saved copy elsewhere",
         SignedRecord(key, {{"QVRECORD", "2"},
                            {"STEP", "Restore File",
                             JoinCommaText({"C:\\windows\\win.ini", "C:\\Users\\me\\evil"}), "0",
                             "Win32"}}),
         key, TRecordCheck::Refused, "a saved copy outside"},
        {"a relative step",
         SignedRecord(key, {{"QVRECORD", "2"}, {"STEP", "Delete File", "win.ini", "0", "Win32"}}),
         key, TRecordCheck::Refused, "not one absolute path"},
        {"an unregistration of a file not installed",
         SignedRecord(key, {{"QVRECORD", "2"},
                            {"STEP", "Unregister File", "C:\\x\\X.exe", "0", "Win32"}}),
         key, TRecordCheck::Refused, "did not install"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRecordRead read = ParseWriteAheadRecord(c.text, c.key, kFiles);
        EXPECT_EQ(read.check, c.check);
        EXPECT_NE(read.fault.find(c.fault), std::string::npos) << read.fault;
        // Refused and Unsigned records alike yield no steps.
        EXPECT_TRUE(read.steps.empty());
    }
}

}  // namespace
}  // namespace qv::test
