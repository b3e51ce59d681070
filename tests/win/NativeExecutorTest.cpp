// The native executor on real files, folders, INI files and the registry under
// Wine: the overwrite table, missing parents, read-only and shared targets, file
// manifest entries that leave the data folder, long paths, registry keys that do
// not exist yet, every value type, INI list operations and the error modes.
#include <gtest/gtest.h>

#include "NativeExecutorFixture.h"
#include "NativeRecord.h"

namespace qv {
namespace {

// The target is always day 15, and the source is day 20 (newer) or day 10 (older). ALWAYS with
// "older" set to FALSE copies only a newer source. With "older" TRUE, a source is copied even when
// it is older. PROMPT copies a newer source because a silent run takes Yes; an older source is
// left unless "older" is TRUE.
TEST_F(NativeExecutorTest, OverwriteTable) {
    struct Case {
        const char* mode;
        const char* older;
        bool sourceNewer;
        bool copied;
    };
    const Case cases[] = {
        {"NEVER", "TRUE", true, false},    {"ALWAYS", "TRUE", false, true},
        {"ALWAYS", "FALSE", true, true},   {"ALWAYS", "FALSE", false, false},
        {"PROMPT", "FALSE", true, true},  // asked; a silent run takes Yes
        {"PROMPT", "FALSE", false, false}, {"PROMPT", "TRUE", false, true},
    };
    // A group is its name followed by "NEWHEADER", then pairs of a source path relative to the
    // data folder and a target subfolder; an empty subfolder means the target folder itself.
    image.NativeFileManifest = {"G", "NEWHEADER", "f.txt", ""};
    Write(data + "f.txt", "new");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " older=" + c.older +
                     " newer=" + std::to_string(c.sourceNewer));
        // The same target folder is reused: CreateDirectoryA fails harmlessly on later rounds, and
        // the target file is rewritten to "old" every time.
        const std::string target = root + "t\\";
        CreateDirectoryA(target.c_str(), nullptr);
        Write(target + "f.txt", "old");
        SetDay(data + "f.txt", c.sourceNewer ? 20 : 10);
        SetDay(target + "f.txt", 15);
        vars.SetVariable("NATIVE_OVERWRITE", c.mode, "Test");
        vars.SetVariable("NATIVE_OVERWRITE_OLDER", c.older, "Test");
        EXPECT_TRUE(Run("Install Files", FilesRecord(target)));
        EXPECT_EQ(Read(target + "f.txt"), c.copied ? "new" : "old");
    }
}

// Version resources decide before dates: the same version is kept under
// "ALWAYS", and a source with a version over a file without one is not newer.
TEST_F(NativeExecutorTest, VersionsDecideBeforeDates) {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    // kernel32.dll serves as a file that surely carries a version resource.
    const std::string versioned = std::string(system) + "\\kernel32.dll";
    image.NativeFileManifest = {"G", "NEWHEADER", "v.dll", ""};
    ASSERT_TRUE(CopyFileA(versioned.c_str(), (data + "v.dll").c_str(), FALSE));
    const std::string target = root + "v\\";
    CreateDirectoryA(target.c_str(), nullptr);
    vars.SetVariable("NATIVE_OVERWRITE", "ALWAYS", "Test");
    struct Case {
        const char* what;
        bool targetVersioned;
    };
    // In the second case the target has no version resource. With "older" at its FALSE default,
    // the versioned source does not count as newer, so the plain file stays.
    for (const Case c : {Case{"same version", true}, Case{"target without version", false}}) {
        SCOPED_TRACE(c.what);
        if (c.targetVersioned)
            ASSERT_TRUE(CopyFileA(versioned.c_str(), (target + "v.dll").c_str(), FALSE));
        else
            Write(target + "v.dll", "plain");
        SetDay(data + "v.dll", 20);  // a later date does not count
        SetDay(target + "v.dll", 10);
        const std::string before = Read(target + "v.dll");
        EXPECT_TRUE(Run("Install Files", FilesRecord(target)));
        EXPECT_EQ(Read(target + "v.dll"), before);
    }
}

TEST_F(NativeExecutorTest, InstallFilesCreatesParentsAndReplacesReadOnlyTargets) {
    image.NativeFileManifest = {"G",        "NEWHEADER", "a.txt",     "",      "sub\\b.txt",
                                "one\\two", "X",         "NEWHEADER", "x.txt", ""};
    CreateDirectoryA((data + "sub").c_str(), nullptr);
    Write(data + "a.txt", "A");
    Write(data + "sub\\b.txt", "B");
    Write(data + "x.txt", "X");
    const std::string target = root + "App\\";
    // The target "App\" does not exist yet; the run must create it. Field 2 marks the copies
    // read-only.
    ASSERT_TRUE(Run("Install Files", FilesRecord(target, false, true)));
    EXPECT_EQ(Read(target + "a.txt"), "A");
    // The pair ("sub\b.txt", "one\two") puts the file's base name into the subfolder; its
    // data-folder path is not kept.
    EXPECT_EQ(Read(target + "one\\two\\b.txt"), "B");
    EXPECT_FALSE(Exists(target + "x.txt")) << "another group's file";
    EXPECT_TRUE(GetFileAttributesA((target + "a.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    // The expected undo entries are: the created App folder, a.txt, the created one\two folders,
    // and b.txt.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Delete Folder", "Delete File", "Delete Folder",
                                                   "Delete File"}));
    // One entry covers both created folders, deepest first and separated by a comma, so an undo
    // removes "two" before "one".
    EXPECT_EQ(NativeLog().Pending()[2].data, target + "one\\two," + target + "one");
    // Each copied file is logged once, its attribute step below it.
    const auto& lines = host.lines;
    for (const std::string file : {"a.txt", "one\\two\\b.txt"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "        < " + target + file + " >"), 1)
            << file;
    const auto copied = std::find(lines.begin(), lines.end(), "        < " + target + "a.txt >");
    ASSERT_NE(copied, lines.end());
    // The attribute step is indented two spaces deeper and comes directly after the line of its
    // copy.
    EXPECT_EQ(*(copied + 1), "          < attributes " + target + "a.txt >");

    // Again over the read-only copies, overwriting always.
    Write(data + "a.txt", "A2");
    vars.SetVariable("NATIVE_OVERWRITE", "ALWAYS", "Test");
    vars.SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "Test");
    // ALWAYS with "older" TRUE replaces the copies even though the previous round left them
    // read-only.
    ASSERT_TRUE(Run("Install Files", FilesRecord(target)));
    EXPECT_EQ(Read(target + "a.txt"), "A2");

    // Only if absent keeps what is there.
    Write(data + "a.txt", "A3");
    // Only-if-absent keeps the existing A2 even though the overwrite settings from the round above
    // are still ALWAYS.
    ASSERT_TRUE(Run("Install Files", FilesRecord(target, false, false, true)));
    EXPECT_EQ(Read(target + "a.txt"), "A2");

    // A header without a group copies nothing and succeeds.
    image.NativeFileManifest.clear();
    // With the group missing from the manifest, nothing is copied and the target folder is not
    // even created.
    EXPECT_TRUE(Run("Install Files", FilesRecord(root + "None\\")));
    EXPECT_FALSE(Exists(root + "None"));
}

TEST_F(NativeExecutorTest, ManifestEntriesOutsideTheirFoldersAreSkipped) {
    Write(root + "secret.txt", "outside the data folder");
    image.NativeFileManifest = {"G",        "NEWHEADER", "..\\secret.txt",       "",
                                "ok.txt",   "..\\..",    "C:\\windows\\win.ini", "",
                                "good.txt", ""};
    Write(data + "ok.txt", "ok");
    Write(data + "good.txt", "good");
    const std::string target = root + "App\\in\\";
    ASSERT_TRUE(Run("Install Files", FilesRecord(target)));
    EXPECT_FALSE(Exists(target + "secret.txt"));
    // "App\in\" plus "..\.." lands on the root, so ok.txt must not appear there.
    EXPECT_FALSE(Exists(root + "ok.txt"));
    EXPECT_FALSE(Exists(target + "win.ini"));
    EXPECT_EQ(Read(target + "good.txt"), "good");
    // One error marker is logged per skipped entry, and the action still succeeds and copies
    // good.txt.
    EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "        <NATIVE ERROR>"), 3);
}

// Queued, a group weighs the bytes of its files in the data folder (names in any
// letter case; entries outside the data folder and missing files weigh nothing),
// and its copies count those bytes as they finish, so that the bar of a queue of
// files runs to its end. Run at once, the copies count their bytes on the
// script's scale.
TEST_F(NativeExecutorTest, GroupsWeighAndCountTheirBytes) {
    CreateDirectoryA((data + "sub").c_str(), nullptr);
    Write(data + "a.txt", "abc");
    Write(data + "sub\\b.txt", "bbbbb");
    Write(data + "c.txt", "cc");
    Write(root + "secret.txt", "outside the data folder");
    image.NativeFileManifest = {
        "G", "NEWHEADER",   "a.txt", "",  "SUB\\B.TXT", "",      "..\\secret.txt",
        "",  "missing.txt", "",      "X", "NEWHEADER",  "c.txt", ""};
    // G weighs 3 + 5 = 8 bytes. "SUB\B.TXT" matches "sub\b.txt", while the outside entry and
    // missing.txt weigh 0. X weighs 2, and a group not in the manifest weighs 0.
    EXPECT_EQ(GroupFilesSize(image.NativeFileManifest, "G", data), 8u);
    EXPECT_EQ(GroupFilesSize(image.NativeFileManifest, "X", data), 2u);
    EXPECT_EQ(GroupFilesSize(image.NativeFileManifest, "none", data), 0u);
    // IGNORE lets the run pass the skipped and missing entries without a question.
    vars.SetVariable("NATIVE_ERROR", "IGNORE", "Test");
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "queued" : "at once");
        RemoveTree(root + "App");
        vars.SetVariable("NATIVE_PROGRESS", "0", "Test");
        // Queued, the total is the group's own weight of 8; run at once, the total is the script's
        // scale of 100. Either way the copies advance the progress by 8.
        TNativeContext context{vars, image, host, terminate, queued, queued ? 8u : 100u, {}};
        ASSERT_TRUE(TNativeExecutor(context).Execute("Install Files", FilesRecord(root + "App\\")));
        EXPECT_EQ(Read(root + "App\\B.TXT"), "bbbbb");
        EXPECT_EQ(vars.GetVariable("NATIVE_PROGRESS"), "8");
        EXPECT_EQ(vars.GetVariable("ZEPH_thProgress") + "/" + vars.GetVariable("ZEPH_thMax"),
                  queued ? "8/8" : "8/100");
    }
}

// Each segment is 26 characters; the loop stops once the target passes MAX_PATH + 40, which is
// beyond what the ANSI calls can reach.
TEST_F(NativeExecutorTest, LongTargetPaths) {
    image.NativeFileManifest = {"G", "NEWHEADER", "f.txt", ""};
    Write(data + "f.txt", "long");
    std::string target = root;
    while (target.size() < MAX_PATH + 40) target += "a-rather-long-folder-name\\";
    ASSERT_TRUE(Run("Install Files", FilesRecord(target)));
    // The "\\?\" prefix lifts the MAX_PATH limit, so the copy can be checked at its full length.
    const std::wstring wide = L"\\\\?\\" + std::wstring(target.begin(), target.end()) + L"f.txt";
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveTree(root);  // removing it needs the long forms as well
    std::wstring folder = L"\\\\?\\" + std::wstring(target.begin(), target.end());
    DeleteFileW(wide.c_str());
    // Each pass drops the trailing backslash, removes the deepest folder and cuts the path back to
    // its parent. The loop stops at "\\?\" plus the root; the then-empty root is left for
    // TearDown.
    while (folder.size() > 4 + root.size()) {
        folder.pop_back();
        RemoveDirectoryW(folder.c_str());
        folder.erase(folder.find_last_of(L'\\') + 1);
    }
}

TEST_F(NativeExecutorTest, SharedFilesCountUp) {
    image.NativeFileManifest = {"G", "NEWHEADER", "s.dll", ""};
    Write(data + "s.dll", "shared");
    const std::string target = root + "Shared\\";
    CreateDirectoryA(target.c_str(), nullptr);
    Write(target + "s.dll", "already there");
    vars.SetVariable("NATIVE_OVERWRITE", "ALWAYS", "Test");
    vars.SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "Test");
    const std::string path = target + "s.dll";
    // Reads the system's shared-file count for the path, giving 0 when the value is absent.
    auto count = [&]() -> DWORD {
        DWORD value = 0, size = sizeof value;
        if (RegGetValueA(HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls", path.c_str(),
                         RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
            return 0;
        return value;
    };
    ASSERT_TRUE(Run("Install Files", FilesRecord(target, true)));
    // The target existed without a count, so it counts as one user, and this install makes two.
    EXPECT_EQ(count(), 2u) << "no count, but the file was there";
    ASSERT_TRUE(Run("Install Files", FilesRecord(target, true)));
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Unshare File", "Unshare File"}));
    HKEY k;
    // Removes the machine-wide count so that later runs start again from no value.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls", 0, KEY_SET_VALUE,
                      &k) == ERROR_SUCCESS) {
        RegDeleteValueA(k, path.c_str());
        RegCloseKey(k);
    }
}

TEST_F(NativeExecutorTest, FileInUseIsReplacedAtRestart) {
    image.NativeFileManifest = {"G", "NEWHEADER", "f.txt", ""};
    Write(data + "f.txt", "new");
    const std::string target = root + "Busy\\";
    CreateDirectoryA(target.c_str(), nullptr);
    Write(target + "f.txt", "old");
    vars.SetVariable("NATIVE_OVERWRITE", "ALWAYS", "Test");
    vars.SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "Test");
    // Share mode 0 keeps the file open exclusively, so the executor cannot simply overwrite it.
    HANDLE h = CreateFileA((target + "f.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Run("Install Files", FilesRecord(target)));
    CloseHandle(h);
    // Either moved aside to f.txt.0 (then the new copy is in place), or the new
    // copy waits in the cache to replace it at the next restart.
    if (Exists(target + "f.txt.0")) {
        EXPECT_EQ(Read(target + "f.txt"), "new");
    } else {
        EXPECT_TRUE(NativeState().rebootNeeded);
        // The pending copy waits in ENGINECACHE, which the fixture set to the root folder.
        EXPECT_EQ(Read(root + "move.0"), "new");
    }
}

TEST_F(NativeExecutorTest, ExistingFolderLogsNothing) {
    CreateDirectoryA((root + "There").c_str(), nullptr);
    // An existing folder is not created, so there is nothing to undo.
    EXPECT_TRUE(Run("Create Folder", {root + "There"}));
    EXPECT_TRUE(NativeLog().Pending().empty());
    EXPECT_TRUE(Run("Create Folder", {root + "New\\Deep"}));
    ASSERT_EQ(NativeLog().Pending().size(), 1u);
    // Both levels of "New\Deep" are new, yet the run leaves a single undo entry with a weight of
    // 2048.
    EXPECT_EQ(NativeLog().Pending()[0].weight, 2048u);
}

TEST_F(NativeExecutorTest, RegistryValuesAndCreatedKeys) {
    HKEY k;
    // Key A exists beforehand while B does not, so the first write has to create B.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QvNativeExec\\A", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    struct Case {
        const char* type;
        const char* data;
        DWORD kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"STRING", "text", REG_SZ, std::string("text\0", 5)},
        {"EXPANDSTRING", "%TEMP%", REG_EXPAND_SZ, std::string("%TEMP%\0", 7)},
        {"INTEGER", "258", REG_DWORD, std::string("\x02\x01\0\0", 4)},
        {"BINARY", "0a ff", REG_BINARY, std::string("\x0a\xff", 2)},
        {"APPEND", "x", REG_MULTI_SZ, std::string("x\0\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        NativeLog() = TNativeLog();
        // The record's fourth and sixth fields are both set to the type name, so each case writes
        // its own value, named after its type.
        ASSERT_TRUE(Run("Write Registry",
                        {"FALSE", "1", "Software\\QvNativeExec\\A\\B", c.type, c.data, c.type}));
        DWORD kind = 0, size = 64;
        char buf[64];
        // RRF_NOEXPAND keeps "%TEMP%" unexpanded. `size` comes back as the stored byte count,
        // terminators included.
        ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\QvNativeExec\\A\\B", c.type,
                               RRF_RT_ANY | RRF_NOEXPAND, &kind, buf, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(std::string(buf, size), c.bytes);
        ASSERT_EQ(NativeLog().Pending().size(), 1u);
        const TUndoEntry& e = NativeLog().Pending()[0];
        EXPECT_EQ(e.action, "Delete Registry");
        if (c.type == std::string("STRING")) {  // the first write created B
            // -2147483647 is HKEY_CURRENT_USER as a signed 32-bit number, which shows that the
            // record's root "1" selects that hive.
            EXPECT_EQ(
                e.data,
                "-2147483647,Software\\QvNativeExec\\A\\B,STRING,Software\\QvNativeExec\\A\\B");
            EXPECT_EQ(e.weight, 1024u);
        } else {
            // Later cases find B already there, so their entry has only half the weight of the one
            // that removes a created key.
            EXPECT_EQ(e.weight, 512u);
        }
    }
    // APPEND and PREPEND around an existing multi-string.
    ASSERT_TRUE(Run("Write Registry",
                    {"TRUE", "1", "Software\\QvNativeExec\\A\\B", "APPEND", "y", "APPEND"}));
    // The prepend goes to the front of the list built above, which gives w, x, y.
    ASSERT_TRUE(Run("Write Registry",
                    {"TRUE", "1", "Software\\QvNativeExec\\A\\B", "APPEND", "w", "PREPEND"}));
    char multi[64];
    DWORD size = sizeof multi;
    RegGetValueA(HKEY_CURRENT_USER, "Software\\QvNativeExec\\A\\B", "APPEND", RRF_RT_REG_MULTI_SZ,
                 nullptr, multi, &size);
    EXPECT_EQ(std::string(multi, size), std::string("w\0x\0y\0\0", 7));
}

TEST_F(NativeExecutorTest, FailedRegistryWritesBySkipMode) {
    struct Case {
        const char* mode;
        std::vector<std::string> record;
        bool succeeds;
    };
    // The cases are a bad integer, an unknown root number "7" and an unknown type, each under its
    // own error mode.
    const Case cases[] = {
        {"IGNORE", {"FALSE", "1", "Software\\QvNativeExec", "N", "not a number", "INTEGER"}, true},
        {"PROMPT",
         {"FALSE", "7", "Software\\QvNativeExec", "N", "x", "STRING"},
         true},  // silent: skip
        {"PROMPT", {"FALSE", "1", "Software\\QvNativeExec", "N", "x", "UNKNOWNTYPE"}, true},
        {"ABORT", {"FALSE", "1", "Software\\QvNativeExec", "N", "x", "UNKNOWNTYPE"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + (" " + c.record[1] + " " + c.record[5]));
        NativeLog() = TNativeLog();
        host.lines.clear();
        // Each case resets the flag, because an ABORT case sets it to TRUE.
        vars.SetVariable("ZEPH_IsCancelled", "FALSE", "Test");
        vars.SetVariable("NATIVE_ERROR", c.mode, "Test");
        EXPECT_EQ(Run("Write Registry", c.record), c.succeeds);
        EXPECT_TRUE(NativeLog().Pending().empty())
            << "the undo entry of a skipped change is dropped";
        EXPECT_TRUE(HasLine("        <NATIVE ERROR>"));
        EXPECT_EQ(vars.GetVariable("ZEPH_IsCancelled"), c.succeeds ? "FALSE" : "TRUE");
    }
}

TEST_F(NativeExecutorTest, IniOperations) {
    struct Case {
        const char* before;  // the key's value before, or nullptr: no key
        const char* op;
        const char* value;
        const char* after;  // nullptr: no key
        bool logged;
    };
    // Traced from the rows: op 0 always writes, 1 writes only when the key is absent, 2 deletes
    // the key, 3 puts the value at the front of a ", " list, and 4 removes one item (spaces
    // trimmed, the key dropped once the list is empty). Only rows that add something leave an undo
    // entry.
    const Case cases[] = {
        {nullptr, "0", "v", "v", true},    {"old", "0", "v", "v", true},
        {"old", "1", "v", "old", false},   {nullptr, "1", "v", "v", true},
        {"old", "2", "", nullptr, false},  {"a", "3", "b", "b, a", true},
        {nullptr, "3", "b", "b", true},    {"a, b, c", "4", "b", "a, c", false},
        {"a,b", "4", "a", "b", false},     {" b ", "4", "b", nullptr, false},
        {"a, c", "4", "b", "a, c", false},
    };
    const std::string file = root + "ini\\app.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(none)") + " op " + c.op + " " + c.value);
        // In the rows with no prior key the folder is absent as well, yet the key must still read
        // back as written.
        RemoveTree(root + "ini");
        NativeLog() = TNativeLog();
        if (c.before) {
            CreateDirectoryA((root + "ini").c_str(), nullptr);
            WritePrivateProfileStringA("S", "K", c.before, file.c_str());
        }
        ASSERT_TRUE(Run("Edit INI File", {file, "S", "K", c.value, c.op}));
        char buf[256];
        GetPrivateProfileStringA("S", "K", "<none>", buf, sizeof buf, file.c_str());
        EXPECT_EQ(std::string(buf), c.after ? c.after : "<none>");
        const auto& pending = NativeLog().Pending();
        EXPECT_EQ(std::count_if(pending.begin(), pending.end(),
                                [](const TUndoEntry& e) { return e.action == "Remove INI Entry"; }),
                  c.logged ? 1 : 0);
    }
    NativeLog() = TNativeLog();
    ASSERT_TRUE(Run("Edit INI File", {file, "S", "L", "x", "3"}));
    // The undo data is the file, section, key and added value, quoted as one field.
    EXPECT_EQ(NativeLog().Pending().back().data, "\"" + file + ",S,L,x\"");
}

TEST_F(NativeExecutorTest, EnvironmentCombinesAndLogs) {
    HKEY env;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &env, nullptr),
              ERROR_SUCCESS);
    // Removes any value left over from an earlier run.
    RegDeleteValueA(env, "QV_EXEC_ENV");
    auto value = [&] {
        char buf[256];
        DWORD size = sizeof buf;
        if (RegQueryValueExA(env, "QV_EXEC_ENV", nullptr, nullptr, reinterpret_cast<BYTE*>(buf),
                             &size))
            return std::string("<none>");
        return std::string(buf);
    };
    // The sequence builds "pre;mid;post". The call with field 2 set to "1" leaves the existing
    // value untouched, and field 2 set to "2" removes it.
    ASSERT_TRUE(Run("Set Environment", {"QV_EXEC_ENV", "mid", "0", "2", "TRUE", "FALSE"}));
    ASSERT_TRUE(Run("Set Environment", {"QV_EXEC_ENV", "pre;", "0", "0", "TRUE", "FALSE"}));
    ASSERT_TRUE(Run("Set Environment", {"QV_EXEC_ENV", ";post", "0", "1", "FALSE", "FALSE"}));
    ASSERT_TRUE(Run("Set Environment", {"QV_EXEC_ENV", "ignored", "1", "2", "TRUE", "FALSE"}));
    EXPECT_EQ(value(), "pre;mid;post");
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Delete Environment", "Delete Environment"}));
    // The second entry belongs to the prepend. Its fields are the HKEY_CURRENT_USER number, the
    // key, the name and the prepended part, followed by the call's field 2 and field 5 values ("1"
    // and "FALSE"), even though that call's own fields there were "0" and "TRUE".
    EXPECT_EQ(UndoFields(undo::kDeleteEnvironment, NativeLog().Pending()[1].data),
              (std::vector<std::string>{"-2147483647", "Environment", "QV_EXEC_ENV", "pre;", "1",
                                        "FALSE"}));
    ASSERT_TRUE(Run("Set Environment", {"QV_EXEC_ENV", "", "2", "0", "TRUE", "FALSE"}));
    EXPECT_EQ(value(), "<none>");
    // Removing the value adds no undo entry, so there are still two.
    EXPECT_EQ(NativeLog().Pending().size(), 2u);
    RegCloseKey(env);
}

TEST_F(NativeExecutorTest, ShortcutIsAShellLink) {
    // Shell links are written through COM, which needs the thread initialized.
    CoInitialize(nullptr);
    Write(root + "app.txt", "x");
    ASSERT_TRUE(Run("Create Shortcut",
                    {"My App", "Desc", root + "Menu", root + "app.txt", "/a", root, "", "", "1"}));
    const std::string link = root + "Menu\\My App.lnk";
    EXPECT_TRUE(Exists(link));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Delete Folder", "Delete File"}));
    // The created Menu folder is logged first, then the link, whose path is quoted.
    EXPECT_EQ(NativeLog().Pending()[1].data, "\"" + link + "\"");
    CoUninitialize();
}

TEST_F(NativeExecutorTest, EngineLogLinesOfOneAction) {
    ASSERT_TRUE(Run("Create Folder", {root + "Logged"}));
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"        <Create Folder>", "        < " + root + "Logged >",
                                        "        </Create Folder>"}));
    host.lines.clear();
    // An unknown action still returns true and logs only its opening and closing tags.
    EXPECT_TRUE(Run("No Such Action", {}));
    EXPECT_EQ(host.lines,
              (std::vector<std::string>{"        <No Such Action>", "        </No Such Action>"}));
}

// A record that does not fit its action's layout is refused before it is read:
// nothing changes, no undo entry is left, the engine log shows the error, and
// the action fails; in the delayed queue the queue stops there.
TEST_F(NativeExecutorTest, DamagedRecordsAreRefused) {
    // Each record has the wrong field count for its action: one field too few, a partial shortcut,
    // an empty file record, or one field too many.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"Write Registry", {"FALSE", "1", "Software\\QvNativeExec", "N", "x"}},  // five of six
        {"Create Shortcut", {"Name", "Desc", root + "Menu"}},
        {"Install Files", {}},
        {"Create Folder", {root + "A", root + "B"}},  // one field more
    };
    for (const auto& [action, fields] : cases) {
        SCOPED_TRACE(action);
        host.lines.clear();
        EXPECT_FALSE(Run(action, fields));
        EXPECT_TRUE(NativeLog().Pending().empty());
        EXPECT_EQ(host.lines, (std::vector<std::string>{"        <NATIVE ERROR>",
                                                        "          < Damaged action record: " +
                                                            std::string(action) + " >",
                                                        "        </NATIVE ERROR>"}));
    }
    EXPECT_FALSE(Exists(root + "A"));
    EXPECT_FALSE(Exists(root + "Menu"));
    // The write never ran, so the test key must still be absent.
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QvNativeExec", 0, KEY_READ, &key),
              ERROR_SUCCESS);

    // The queue accessor returns a reference. It is reset before use and again afterwards, so
    // other tests never see these entries.
    TSpoolQueue& queue = SpoolQueue();
    queue = TSpoolQueue();
    queue.Append("Create Folder", 1, JoinCommaText({root + "First"}), "Win32", 1024);
    // This record has three fields where Write Registry needs six, so the queue stops here.
    queue.Append("Write Registry", 2, "FALSE,1,Software\\QvNativeExec", "Win32", 512);
    queue.Append("Create Folder", 3, JoinCommaText({root + "Third"}), "Win32", 1024);
    host.lines.clear();
    TNativeContext context{vars, image, host, terminate, false, 0, {}};
    RunDelayedQueue(context);
    queue = TSpoolQueue();
    // The queue stops with result 0, and without its closing tag; the third folder is never
    // created.
    EXPECT_EQ(NativeState().result, 0);
    EXPECT_TRUE(Exists(root + "First"));
    EXPECT_FALSE(Exists(root + "Third"));
    EXPECT_TRUE(HasLine("          < Damaged action record: Write Registry >"));
    EXPECT_FALSE(HasLine("      </NATIVE DELAYEDINSTALL>"));
}

// The five buttons of the overwrite question, over two files that are both
// older than their sources: "to All" answers the second file too and sets
// NATIVE_OVERWRITE; Cancel stops the action.
TEST_F(NativeExecutorTest, OverwriteAnswers) {
    struct Case {
        int answer;
        int questions;
        const char* copied;  // the files replaced, of "ab"
        const char* mode;    // NATIVE_OVERWRITE afterwards
        bool done;
    };
    const Case cases[] = {
        {kAnswerYes, 2, "ab", "PROMPT", true},      {kAnswerNo, 2, "", "PROMPT", true},
        {kAnswerYesToAll, 1, "ab", "ALWAYS", true}, {kAnswerNoToAll, 1, "", "NEVER", true},
        {kAnswerCancel, 1, "", "PROMPT", false},
    };
    image.NativeFileManifest = {"G", "NEWHEADER", "a.txt", "", "b.txt", ""};
    // Not silent, so every question goes to the callback below.
    vars.SetSilent(false);
    const std::string target = root + "t\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CreateDirectoryA(target.c_str(), nullptr);
        for (const char* name : {"a", "b"}) {
            Write(data + name + ".txt", "new");
            Write(target + name + ".txt", "old");
            SetDay(data + name + ".txt", 20);
            SetDay(target + name + ".txt", 10);
        }
        vars.SetVariable("NATIVE_OVERWRITE", "PROMPT", "Test");
        vars.SetVariable("ZEPH_IsCancelled", "FALSE", "Test");
        int questions = 0;
        EXPECT_EQ(Run("Install Files", FilesRecord(target),
                      [&](const TNativeQuestion& q) {
                          ++questions;
                          EXPECT_EQ(q.caption, "Overwrite");
                          EXPECT_FALSE(q.error);
                          // The question text is 40 characters long, "\r\r" included, so the check
                          // holds only when the text ends with it.
                          EXPECT_EQ(q.text.rfind("\r\rWould you like to overwrite this file?"),
                                    q.text.size() - 40);
                          return c.answer;
                      }),
                  c.done);
        EXPECT_EQ(questions, c.questions);
        for (const char name : std::string("ab"))
            EXPECT_EQ(Read(target + name + ".txt"),
                      std::string(c.copied).find(name) != std::string::npos ? "new" : "old")
                << name;
        EXPECT_EQ(vars.GetVariable("NATIVE_OVERWRITE"), c.mode);
        EXPECT_EQ(vars.GetVariable("ZEPH_IsCancelled"), c.done ? "FALSE" : "TRUE");
    }
}

// The five buttons of the error question on a change that keeps failing, run
// twice, every later question answered No: Yes retries, "to All" sets
// NATIVE_ERROR for the second run (which then retries ten times on its own
// before it asks, or skips without asking); Cancel aborts.
TEST_F(NativeExecutorTest, ErrorAnswers) {
    struct Case {
        int answer;
        int questions;  // over both runs
        const char* mode;
        bool done;
    };
    const Case cases[] = {
        {kAnswerYes, 3, "PROMPT", true},     {kAnswerNo, 2, "PROMPT", true},
        {kAnswerYesToAll, 3, "RETRY", true}, {kAnswerNoToAll, 1, "IGNORE", true},
        {kAnswerCancel, 1, "PROMPT", false},
    };
    // NOSUCHTYPE makes every attempt fail, so each run either asks or acts on NATIVE_ERROR.
    const std::vector<std::string> failing = {"FALSE", "1", "Software\\QvNativeExec",
                                              "N",     "x", "NOSUCHTYPE"};
    vars.SetSilent(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        vars.SetVariable("NATIVE_ERROR", "PROMPT", "Test");
        vars.SetVariable("ZEPH_IsCancelled", "FALSE", "Test");
        int questions = 0;
        bool first = true;  // the first question of a run gets the case's answer
        auto ask = [&](const TNativeQuestion& q) {
            ++questions;
            EXPECT_EQ(q.caption, "Error");
            EXPECT_TRUE(q.error);
            EXPECT_NE(q.text.find("\r\rWould you like to try again?"), std::string::npos);
            const int answer = first ? c.answer : kAnswerNo;
            first = false;
            return answer;
        };
        host.lines.clear();
        bool done = Run("Write Registry", failing, ask);
        // The second run happens only when the first did not abort, so Cancel gets one question
        // and NoToAll's IGNORE skips the second run without asking.
        if (done) done = Run("Write Registry", failing, ask);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(vars.GetVariable("NATIVE_ERROR"), c.mode);
        // Only a YesToAll answer, which sets RETRY, leads to the logged line of ten retries.
        EXPECT_EQ(HasLine("          < Retried 10 times >"), c.answer == kAnswerYesToAll);
        EXPECT_EQ(vars.GetVariable("ZEPH_IsCancelled"), c.done ? "FALSE" : "TRUE");
    }
}

}  // namespace
}  // namespace qv
