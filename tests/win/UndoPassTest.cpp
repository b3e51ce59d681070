// The undo pass on real files, folders, INI files, the registry and the service
// manager under Wine: every undo action and restore step, the order newest
// first, the engine log lines, cancel and abort, progress, and the write-ahead
// record that feeds rollbacks.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "AssemblyCache.h"
#include "Bitness.h"
#include "NativeExecutor.h"
#include "NativeLog.h"
#include "NativeSystem.h"
#include "RunHost.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "UndoPass.h"
#include "VariableManager.h"
#include "Wow64.h"
#include "WriteAheadRecord.h"

namespace qv {
namespace {

// The engine log, and the progress bar's position at each closing line.
class LogHost : public TRunHost {
  public:
    explicit LogHost(ScriptVariables& vars) : vars_(vars) {}
    std::vector<std::string> lines;
    std::vector<uint64_t> positions;
    void Log(std::string_view line) override {
        lines.emplace_back(line);
        if (line.rfind("        </", 0) == 0)
            positions.push_back(
                std::strtoull(vars_.GetVariable("ZEPH_thProgress").c_str(), nullptr, 10));
    }
    void ShowError(std::string_view) override {}
    void PumpMessages() override {}
    uint32_t TickCount() override { return 0; }
    [[noreturn]] void TerminateProcess(int) override { std::abort(); }

  private:
    ScriptVariables& vars_;
};

const std::string kKey = "Software\\QvUndoPass";
const std::string kHkcu = std::to_string(native::RootHandleValue(HKEY_CURRENT_USER));
const std::string kHklm = std::to_string(native::RootHandleValue(HKEY_LOCAL_MACHINE));
const std::string kSharedDlls = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
const std::string kTestDllKey = "Software\\QuorvaneTestDll";  // written by qvtestdll

// The folder of this test program, where the build put the test library and programs.
std::string OwnFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

std::string Root() {
    char buf[MAX_PATH];
    GetTempPathA(MAX_PATH, buf);
    return std::string(buf) + "qv-undo-pass\\";
}
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
void SetText(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                              nullptr, &k, nullptr),
              0);
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
}
void SetNumber(HKEY root, const std::string& key, const std::string& name, DWORD value) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                              nullptr, &k, nullptr),
              0);
    RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(k);
}
// The value's text (a number as decimal), or "-" when it is missing.
std::string Value(HKEY root, const std::string& key, const std::string& name) {
    const native::TRegistryValue v = native::ReadValue(root, key, name, KEY_WOW64_32KEY);
    if (!v.present) return "-";
    if (v.type == REG_DWORD) {
        DWORD n = 0;
        std::memcpy(&n, v.bytes.data(), sizeof n);
        return std::to_string(n);
    }
    return v.bytes.c_str();
}
bool KeyThere(HKEY root, const std::string& key) {
    HKEY k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &k) != 0) return false;
    RegCloseKey(k);
    return true;
}
std::string Ini(const std::string& file, const std::string& key) {
    char buf[256];
    GetPrivateProfileStringA("S", key.c_str(), "-", buf, sizeof buf, file.c_str());
    return buf;
}
void RemoveTree(const std::string& folder) {
    native::RemoveTree(folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder);
}

TUndoEntry Entry(std::string_view action, const std::vector<std::string>& fields,
                 uint64_t weight = 1024) {
    return {std::string(action), JoinCommaText(fields), weight, "Win32"};
}
// A single-field entry whose field is itself a comma text (INI, environment, ODBC).
TUndoEntry Nested(std::string_view action, const std::vector<std::string>& fields) {
    return SingleFieldEntry(action, JoinCommaText(fields), 1024, "Win32");
}

class UndoPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RemoveTree(root);
        CreateDirectoryA(root.c_str(), nullptr);
        vars.SetSilent(true);
        for (auto [name, value] : {std::pair{"NATIVE_ERROR", "IGNORE"},
                                   {"NATIVE_PROGRESS", "7"},
                                   {"ZEPH_IsCancelled", "FALSE"},
                                   {"PRODUCTCODE", "{11111111-2222-3333-4444-555555555555}"}})
            vars.SetVariable(name, value, "Test");
        NativeState() = TNativeState();
        Clean();
    }
    void TearDown() override {
        RemoveTree(root);
        Clean();
    }
    static void Clean() {
        RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestDllKey.c_str());
        HKEY k;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls.c_str(), 0,
                          KEY_ALL_ACCESS | KEY_WOW64_32KEY, &k) == 0) {
            RegDeleteValueA(k, (Root() + "shared.dll").c_str());
            RegCloseKey(k);
        }
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\Qv Undo Driver");
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", 0,
                          KEY_ALL_ACCESS | KEY_WOW64_32KEY, &k) == 0) {
            RegDeleteValueA(k, "Qv Undo Driver");
            RegCloseKey(k);
        }
    }

    int Pass(const std::vector<TUndoEntry>& entries, TPassKind kind = TPassKind::Uninstall) {
        TNativeContext context{vars, image, host, terminate, false, 0, {}};
        return RunUndoPass(context, entries, kind);
    }
    bool Logged(const std::string& line) const {
        return std::find(host.lines.begin(), host.lines.end(), line) != host.lines.end();
    }

    const std::string root = Root();
    TVariableManager store;
    ScriptVariables vars{store};
    TScriptImage image;
    LogHost host{vars};
    std::atomic<bool> terminate{false};
};

// The registry entry: the value goes, then each key the write created while it
// is empty, deepest first; a key with other content stays.
TEST_F(UndoPassTest, DeleteRegistryRemovesTheValueAndEmptyCreatedKeys) {
    struct Case {
        const char* what;
        bool otherValue;  // another value in the deepest key
        bool valueThere;
        bool keysGone;
    };
    for (const Case c : {Case{"created keys go", false, true, true},
                         Case{"a key with other content stays", true, true, false},
                         Case{"a value already gone counts as done", false, false, true}}) {
        SCOPED_TRACE(c.what);
        const std::string deep = kKey + "\\A\\B";
        SetText(HKEY_CURRENT_USER, deep, c.valueThere ? "V" : "Keep", "x");
        if (!c.otherValue) RegDeleteKeyValueA(HKEY_CURRENT_USER, deep.c_str(), "Keep");
        if (c.otherValue) SetText(HKEY_CURRENT_USER, deep, "Keep", "user data");
        EXPECT_EQ(Pass({Entry(undo::kDeleteRegistry, {kHkcu, deep, "V", deep, kKey + "\\A"})}), 1);
        EXPECT_EQ(Value(HKEY_CURRENT_USER, deep, "V"), "-");
        EXPECT_EQ(KeyThere(HKEY_CURRENT_USER, deep), !c.keysGone);
        EXPECT_EQ(KeyThere(HKEY_CURRENT_USER, kKey + "\\A"), !c.keysGone);
        EXPECT_EQ(Value(HKEY_CURRENT_USER, deep, "Keep"), c.otherValue ? "user data" : "-");
        RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str());
    }
    EXPECT_TRUE(Logged("          < HKEY_CURRENT_USER\\" + kKey + "\\A\\B\\V >"));
}

TEST_F(UndoPassTest, DeleteFileAndDeleteFolder) {
    // Three folders made by the install; the middle one holds a user's file.
    const std::string a = root + "a", b = a + "\\b", c = b + "\\c";
    CreateDirectoryA(a.c_str(), nullptr);
    CreateDirectoryA(b.c_str(), nullptr);
    CreateDirectoryA(c.c_str(), nullptr);
    Write(c + "\\app.txt", "app");
    SetFileAttributesA((c + "\\app.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    Write(b + "\\user.txt", "mine");
    EXPECT_EQ(
        Pass({Entry(undo::kDeleteFolder, {c, b, a}), Entry(undo::kDeleteFile, {c + "\\app.txt"}),
              Entry(undo::kDeleteFile, {c + "\\never there.txt"})}),
        1);
    EXPECT_FALSE(Exists(c + "\\app.txt"));  // read-only, still deleted
    EXPECT_FALSE(Exists(c));
    EXPECT_EQ(Read(b + "\\user.txt"), "mine");
    EXPECT_TRUE(Exists(a));
}

TEST_F(UndoPassTest, FileInUseIsRenamedAndDeletedAtRestart) {
    const std::string file = root + "busy.dll";
    Write(file, "busy");
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Pass({Entry(undo::kDeleteFile, {file})}), 1);
    CloseHandle(h);
    // Either moved aside to "busy.dll.0" or left for the restart, which then is needed.
    EXPECT_TRUE(!Exists(file) || NativeState().rebootNeeded);
}

// SharedDlls: a count of 2 goes to 1 and the file stays; the next uninstall
// deletes the value and the file.
TEST_F(UndoPassTest, UnshareFileCountsDownThenDeletes) {
    const std::string file = root + "shared.dll";
    Write(file, "shared");
    SetNumber(HKEY_LOCAL_MACHINE, kSharedDlls, file, 2);
    const TUndoEntry entry = SingleFieldEntry(undo::kUnshareFile, file, 512, "Win32");
    EXPECT_EQ(Pass({entry}), 1);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kSharedDlls, file), "1");
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(Pass({entry}), 1);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kSharedDlls, file), "-");
    EXPECT_FALSE(Exists(file));
    // No count at all: the file is not the engine's to delete.
    Write(file, "foreign");
    EXPECT_EQ(Pass({entry}), 1);
    EXPECT_TRUE(Exists(file));
}

// "Unregister File" runs what the install registered the file with: the
// regsvr32 of the system folder that matches the library's image, started by
// the engine itself (a 32-bit library recorded in "x64" mode included), and a
// program or regsvr32 that fails is an error, never a file unregistered.
TEST_F(UndoPassTest, UnregisterFileUsesTheImagesRegsvr32AndItsExitCode) {
    const std::string library = root + "reg.dll", notLibrary = root + "broken.dll";
    const std::string program = root + "failing.exe";
    ASSERT_TRUE(CopyFileA((OwnFolder() + "qvtestdll.dll").c_str(), library.c_str(), FALSE));
    // Started with " /unregserver", the launcher cannot start that and ends with 2.
    ASSERT_TRUE(CopyFileA((OwnFolder() + "qvexit.exe").c_str(), program.c_str(), FALSE));
    Write(notLibrary, "not a library");
    // The engine's real redirection switch, as the engine installs it at start.
    struct RealSwitch {
        RealSwitch() { win::InstallWow64Switching(); }
        ~RealSwitch() { InstallRedirectionSwitch(nullptr, nullptr); }
    } realSwitch;
    struct Case {
        std::string file;
        const char* bitness;
        bool unregistered;
    };
    for (const Case& c : {Case{library, "Win32", true}, Case{library, "x64", true},
                          Case{notLibrary, "Win32", false}, Case{program, "Win32", false}}) {
        SCOPED_TRACE(c.file + " " + c.bitness);
        SetText(HKEY_CURRENT_USER, kTestDllKey, "Registered", c.file);
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kTestDllKey.c_str(), "Unregistered under");
        host.lines.clear();
        EXPECT_EQ(Pass({SingleFieldEntry(undo::kUnregisterFile, c.file, 102400, c.bitness)}), 1);
        EXPECT_EQ(Logged("          < " + c.file + " >"), c.unregistered);
        EXPECT_EQ(Logged("        <NATIVE ERROR>"), !c.unregistered);
        if (c.unregistered) {
            EXPECT_EQ(Value(HKEY_CURRENT_USER, kTestDllKey, "Registered"), "-");
            EXPECT_EQ(Value(HKEY_CURRENT_USER, kTestDllKey, "Unregistered under"),
                      std::to_string(GetCurrentProcessId()));
        }
    }
}

TEST_F(UndoPassTest, RemoveIniEntryTable) {
    struct Case {
        const char* old;
        const char* value;  // the value added to a list; empty: the whole key
        const char* after;  // "-" when the key is gone
    };
    const std::string file = root + "s.ini";
    for (const Case c : {Case{"a, b, c", "b", "a, c"}, Case{"b, a", "b", "a"},
                         Case{"a, b", "b", "a"}, Case{" b ", "b", "-"}, Case{"B", "b", "B"},
                         Case{"a, c", "b", "a, c"}, Case{"x", "", "-"}}) {
        SCOPED_TRACE(std::string(c.old) + " - " + c.value);
        WritePrivateProfileStringA("S", "K", c.old, file.c_str());
        WritePrivateProfileStringA("S", "Other", "stays", file.c_str());
        EXPECT_EQ(Pass({Nested(undo::kRemoveIniEntry, {file, "S", "K", c.value})}), 1);
        EXPECT_EQ(Ini(file, "K"), c.after);
        EXPECT_EQ(Ini(file, "Other"), "stays");
    }
}

TEST_F(UndoPassTest, DeleteEnvironmentTakesBackWhatWasAdded) {
    struct Case {
        const char* now;
        const char* added;
        const char* replaced;
        const char* after;
    };
    for (const Case c :
         {Case{"C:\\tool;C:\\old", "C:\\tool;", "FALSE", "C:\\old"},
          Case{"C:\\old", "C:\\tool;", "FALSE", "C:\\old"}, Case{"on", "on", "TRUE", "-"}}) {
        SCOPED_TRACE(c.now);
        SetText(HKEY_CURRENT_USER, kKey, "QV_UNDO", c.now);
        EXPECT_EQ(Pass({Nested(undo::kDeleteEnvironment,
                               {kHkcu, kKey, "QV_UNDO", c.added, "1", c.replaced})}),
                  1);
        EXPECT_EQ(Value(HKEY_CURRENT_USER, kKey, "QV_UNDO"), c.after);
    }
}

TEST_F(UndoPassTest, DeleteServiceRemovesARealService) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    SC_HANDLE service = CreateServiceA(
        manager, "QvUndoService", "Qv Undo", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, (std::string(system) + "\\notepad.exe").c_str(),
        nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(service) << GetLastError();
    CloseServiceHandle(service);
    vars.SetVariable("NATIVE_ERROR", "ABORT", "Test");  // any failure would stop the pass
    EXPECT_EQ(Pass({SingleFieldEntry(undo::kDeleteService, "QvUndoService", 5120, "Win32"),
                    SingleFieldEntry(undo::kDeleteService, "QvUndoService", 5120, "Win32")}),
              1);  // the second finds it gone
    EXPECT_FALSE(OpenServiceA(manager, "QvUndoService", SERVICE_QUERY_STATUS));
    CloseServiceHandle(manager);
}

TEST_F(UndoPassTest, DeleteOdbcDriverCountsDownThenRemovesIt) {
    const std::string key = "SOFTWARE\\ODBC\\ODBCINST.INI\\Qv Undo Driver";
    const std::string driver = root + "qvdrv.dll", setup = root + "qvsetup.dll";
    Write(driver, "d");
    Write(setup, "s");
    SetNumber(HKEY_LOCAL_MACHINE, key, "UsageCount", 2);
    SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Qv Undo Driver",
            "Installed");
    const TUndoEntry entry = Nested(undo::kDeleteOdbcDriver, {"Qv Undo Driver", driver, setup});
    EXPECT_EQ(Pass({entry}), 1);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, key, "UsageCount"), "1");
    EXPECT_TRUE(Exists(driver));
    EXPECT_EQ(Pass({entry}), 1);
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, key));
    EXPECT_EQ(
        Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", "Qv Undo Driver"),
        "-");
    EXPECT_FALSE(Exists(driver));
    EXPECT_FALSE(Exists(setup));
}

// Wine has no assembly cache: the removal is checked against a double.
class CacheDouble : public TAssemblyCache {
  public:
    HRESULT result = S_OK;
    std::wstring name, reference;
    HRESULT Install(const std::wstring&, const std::wstring&, const std::wstring&, bool) override {
        return E_NOTIMPL;
    }
    HRESULT Uninstall(const std::wstring& displayName, const std::wstring& ref,
                      const std::wstring&) override {
        name = displayName;
        reference = ref;
        return result;
    }
};

TEST_F(UndoPassTest, RemoveAssemblyUsesTheProductReference) {
    CacheDouble cache;
    ReplaceAssemblyCache(&cache);
    const TUndoEntry entry =
        SingleFieldEntry(undo::kRemoveAssembly, "Qv.Lib, Version=1.0.0.0", 102400, "Win32");
    EXPECT_EQ(Pass({entry}), 1);
    EXPECT_EQ(cache.name, L"Qv.Lib, Version=1.0.0.0");
    EXPECT_EQ(cache.reference, L"{11111111-2222-3333-4444-555555555555}");
    EXPECT_TRUE(Logged("        < GAC: Qv.Lib, Version=1.0.0.0 >"));
    cache.result = E_ACCESSDENIED;
    vars.SetVariable("NATIVE_ERROR", "ABORT", "Test");
    EXPECT_EQ(Pass({entry}), 0);
    ReplaceAssemblyCache(nullptr);
}

// An error under "ABORT" stops an uninstall pass: older entries stay; under
// "IGNORE" the entry is skipped and the pass goes on. A rollback goes on under
// "ABORT" too: stopped halfway it would leave the machine neither as it was nor
// as installed. A program that cannot be started is such an error; so is a data
// source that does not exist.
TEST_F(UndoPassTest, AbortStopsThePassIgnoreGoesOn) {
    const std::string older = root + "older.txt";
    const std::vector<TUndoEntry> entries = {
        Entry(undo::kDeleteFile, {older}),
        SingleFieldEntry(undo::kUnregisterFile, root + "missing.exe", 102400, "Win32"),
    };
    const struct {
        const char* mode;
        TPassKind kind;
        bool goesOn;
    } cases[] = {{"ABORT", TPassKind::Uninstall, false},
                 {"IGNORE", TPassKind::Uninstall, true},
                 {"ABORT", TPassKind::Rollback, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.kind == TPassKind::Rollback ? " rollback" : ""));
        Write(older, "x");
        vars.SetVariable("NATIVE_ERROR", c.mode, "Test");
        vars.SetVariable("ZEPH_IsCancelled", "FALSE", "Test");
        host.lines.clear();
        EXPECT_EQ(Pass(entries, c.kind), c.goesOn ? 1 : 0);
        EXPECT_EQ(Exists(older), !c.goesOn);
        EXPECT_TRUE(Logged("        <NATIVE ERROR>"));
        EXPECT_TRUE(Logged("        </Unregister File>"));  // the closing line is still written
    }
    vars.SetVariable("NATIVE_ERROR", "IGNORE", "Test");
    EXPECT_EQ(Pass({Nested(undo::kRemoveOdbcDsn, {"Qv No Such DSN", "Qv Undo Driver", "FALSE"})}),
              1);
}

// Newest first, each entry's lines between its opening and closing line; an
// uninstall runs the bar forwards, a rollback from full to empty; NATIVE_PROGRESS
// comes back afterwards.
TEST_F(UndoPassTest, OrderLinesAndProgress) {
    std::vector<TUndoEntry> entries;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        Write(root + name, name);
        entries.push_back(Entry(undo::kDeleteFile, {root + name}, 100));
    }
    for (TPassKind kind : {TPassKind::Uninstall, TPassKind::Rollback}) {
        host.lines.clear();
        host.positions.clear();
        EXPECT_EQ(Pass(entries, kind), 1);
        if (kind == TPassKind::Uninstall) {
            const std::vector<std::string> expected = {
                "        <Delete File>",           "        < " + root + "3.txt >",
                "          < " + root + "3.txt >", "        </Delete File>",
                "        <Delete File>",           "        < " + root + "2.txt >",
                "          < " + root + "2.txt >", "        </Delete File>",
                "        <Delete File>",           "        < " + root + "1.txt >",
                "          < " + root + "1.txt >", "        </Delete File>"};
            EXPECT_EQ(host.lines, expected);
            EXPECT_EQ(host.positions, (std::vector<uint64_t>{100, 200, 300}));
        } else {
            EXPECT_EQ(host.positions, (std::vector<uint64_t>{200, 100, 0}));
        }
        EXPECT_EQ(vars.GetVariable("NATIVE_PROGRESS"), "7");
    }
}

// A cancel stops an uninstall after the entry it was seen at; a rollback runs through it.
TEST_F(UndoPassTest, CancelStopsUninstallNotRollback) {
    for (TPassKind kind : {TPassKind::Uninstall, TPassKind::Rollback}) {
        std::vector<TUndoEntry> entries;
        for (const char* name : {"1.txt", "2.txt"}) {
            Write(root + name, name);
            entries.push_back(Entry(undo::kDeleteFile, {root + name}));
        }
        terminate = true;
        const bool rollback = kind == TPassKind::Rollback;
        EXPECT_EQ(Pass(entries, kind), rollback ? 1 : 0);
        EXPECT_EQ(Exists(root + "1.txt"), !rollback);
        terminate = false;
    }
}

// The restore steps of the write-ahead record put back what the run replaced.
TEST_F(UndoPassTest, RestoreStepsPutBackReplacedState) {
    const std::string file = root + "app.cfg", saved = root + "saved.0", ini = root + "r.ini";
    Write(file, "new");
    Write(saved, "old");
    SetText(HKEY_CURRENT_USER, kKey, "V", "new");
    WritePrivateProfileStringA("S", "K", "new", ini.c_str());
    EXPECT_EQ(Pass({Entry(restore::kFile, {file, saved}),
                    Entry(restore::kRegistry, {kHkcu, kKey, "V", std::to_string(REG_SZ),
                                               HexText(std::string("old\0", 4))}),
                    Entry(restore::kIniEntry, {ini, "S", "K", "old"})},
                   TPassKind::Rollback),
              1);
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kKey, "V"), "old");
    EXPECT_EQ(Ini(ini, "K"), "old");
}

// The record: the state a change replaces is written before the entry, dropped
// entries leave it, and a later run reads back what a killed run left (a torn
// last line is not a step).
TEST_F(UndoPassTest, WriteAheadRecordKeepsPriorStateBeforeEachEntry) {
    const std::string path = root + "cache\\{P}.native.record";
    const std::string file = root + "app.cfg", ini = root + "w.ini";
    Write(file, "user's");
    SetText(HKEY_CURRENT_USER, kKey, "V", "before");
    WritePrivateProfileStringA("S", "K", "before", ini.c_str());
    {
        TWriteAheadRecord record;
        record.Prepare(path);
        record.Replacing(file);
        record.Collected(SingleFieldEntry(undo::kDeleteFile, file, 1024, "Win32"));
        record.Collected(DeleteRegistryEntry(native::RootHandleValue(HKEY_CURRENT_USER), kKey, "V",
                                             {}, "Win32"));
        record.Collected(Nested(undo::kRemoveIniEntry, {ini, "S", "K", ""}));
        record.Collected(Entry(undo::kDeleteFolder, {root + "x"}));
        record.Dropped();
        ASSERT_TRUE(Exists(path));
        std::vector<std::string> actions;
        for (const TUndoEntry& e : record.Steps()) actions.push_back(e.action);
        EXPECT_EQ(actions, (std::vector<std::string>{"Restore File", "Delete File",
                                                     "Restore Registry", "Delete Registry",
                                                     "Restore INI Entry", "Remove INI Entry"}));
        // The changes happen; the process then dies without committing.
        Write(file, "installed");
        SetText(HKEY_CURRENT_USER, kKey, "V", "installed");
        WritePrivateProfileStringA("S", "K", "installed", ini.c_str());
    }
    std::ofstream(path, std::ios::binary | std::ios::app) << "STEP,Delete File,C:\\half";  // torn
    const TRecordRead read = ReadWriteAheadRecord(path);
    ASSERT_EQ(read.check, TRecordCheck::Valid) << read.fault;
    const std::vector<TUndoEntry>& steps = read.steps;
    const std::vector<std::string>& folders = read.createdFolders;
    EXPECT_EQ(steps.size(), 6u);
    EXPECT_EQ(folders, std::vector<std::string>{root + "cache"});
    EXPECT_EQ(Pass(steps, TPassKind::Rollback), 1);
    EXPECT_EQ(Read(file), "user's");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, kKey, "V"), "before");
    EXPECT_EQ(Ini(ini, "K"), "before");
    RemoveWriteAheadRecord(path, folders);
    EXPECT_FALSE(Exists(root + "cache"));
}

// A killed run's edits of an INI file roll back to the file as it was: entries
// it found keep their place in their section (a value written, a list added
// to), and an entry it created goes.
TEST_F(UndoPassTest, RolledBackIniEditsKeepEntriesInPlace) {
    const std::string path = root + "{P}.native.record", ini = root + "order.ini";
    const std::string before = "[S]\r\nA=1\r\nMode=before\r\nList=x\r\nZ=2\r\n";
    Write(ini, before);
    {
        TWriteAheadRecord record;
        record.Prepare(path);
        record.Collected(Nested(undo::kRemoveIniEntry, {ini, "S", "Mode", ""}));
        WritePrivateProfileStringA("S", "Mode", "installed", ini.c_str());
        record.Collected(Nested(undo::kRemoveIniEntry, {ini, "S", "List", "y"}));
        WritePrivateProfileStringA("S", "List", "y, x", ini.c_str());
        record.Collected(Nested(undo::kRemoveIniEntry, {ini, "S", "New", ""}));
        WritePrivateProfileStringA("S", "New", "made", ini.c_str());
    }
    ASSERT_NE(Read(ini), before);
    const TRecordRead read = ReadWriteAheadRecord(path);
    ASSERT_EQ(read.check, TRecordCheck::Valid) << read.fault;
    EXPECT_EQ(Pass(read.steps, TPassKind::Rollback), 1);
    EXPECT_EQ(Read(ini), before);
    RemoveWriteAheadRecord(path, read.createdFolders);
}

// A group of files announced at once: the new files and folders are recorded
// with one flush and not again when their entries come; an existing file is
// saved when it is replaced. The rollback removes only what was new.
TEST_F(UndoPassTest, IntendedFilesAreRecordedOnceAndOnlyWhenNew) {
    const std::string path = root + "{P}.native.record";
    const std::string existing = root + "kept.txt", fresh = root + "new\\deep\\made.txt";
    Write(existing, "the user's");
    TWriteAheadRecord record;
    record.Prepare(path);
    record.Intend({existing, fresh}, true);
    std::vector<std::string> steps;
    for (const TUndoEntry& e : record.Steps()) steps.push_back(e.action + " " + e.data);
    EXPECT_EQ(steps, (std::vector<std::string>{"Delete Folder " + root + "new",
                                               "Delete Folder " + root + "new\\deep",
                                               "Delete File " + fresh}));
    // The executor's own entries for the same changes add nothing.
    record.Collected(Entry(undo::kDeleteFolder, {root + "new\\deep", root + "new"}));
    record.Collected(SingleFieldEntry(undo::kDeleteFile, fresh, 1024, "Win32"));
    EXPECT_EQ(record.Steps().size(), 3u);
    record.Replacing(existing);
    record.Collected(SingleFieldEntry(undo::kDeleteFile, existing, 1024, "Win32"));
    EXPECT_EQ(record.Steps().size(), 5u);
    CreateDirectoryA((root + "new").c_str(), nullptr);
    CreateDirectoryA((root + "new\\deep").c_str(), nullptr);
    Write(fresh, "made");
    Write(existing, "replaced");
    EXPECT_EQ(Pass(record.Steps(), TPassKind::Rollback), 1);
    EXPECT_FALSE(Exists(root + "new"));
    EXPECT_EQ(Read(existing), "the user's");
    record.Discard();
    EXPECT_FALSE(Exists(path));
}

// A later group into a folder an earlier group made: what is in it by then is
// not new (only the folders found missing by the same group hold nothing yet).
TEST_F(UndoPassTest, LaterGroupsLookAtFilesInFoldersMadeEarlier) {
    const std::string path = root + "{P}.native.record";
    const std::string first = root + "made\\first.txt", other = root + "made\\other.txt",
                      later = root + "made\\later.txt";
    TWriteAheadRecord record;
    record.Prepare(path);
    record.Intend({first}, true);
    CreateDirectoryA((root + "made").c_str(), nullptr);
    Write(first, "copied");
    Write(other, "put there meanwhile");
    record.Intend({other, later}, true);
    std::vector<std::string> steps;
    for (const TUndoEntry& e : record.Steps()) steps.push_back(e.action + " " + e.data);
    EXPECT_EQ(steps, (std::vector<std::string>{"Delete Folder " + root + "made",
                                               "Delete File " + first, "Delete File " + later}));
    record.Discard();
}

// A run killed between making the record's folder and writing its first line:
// the next run finds no record, and the folder (with a record file that has no
// first line) goes, unless something else is in it or the record is whole.
TEST_F(UndoPassTest, UnstartedRecordLeavesNoFolderBehind) {
    struct Case {
        const char* name;
        const char* record;  // nullptr: no record file
        const char* other;   // another file in the folder, or nullptr
        bool folderStays;
    };
    const Case cases[] = {
        {"folder only", nullptr, nullptr, false},
        {"empty record", "", nullptr, false},
        {"torn first line", "QVREC", nullptr, false},
        {"whole record", "QVRECORD,1\r\n", nullptr, true},
        {"another file", nullptr, "setup.dat", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root + "cache";
        const std::string path = folder + "\\{P}.native.record";
        CreateDirectoryA(folder.c_str(), nullptr);
        if (c.record) Write(path, c.record);
        if (c.other) Write(folder + "\\" + c.other, "kept");
        RemoveUnstartedWriteAheadRecord(path);
        EXPECT_EQ(Exists(folder), c.folderStays);
        if (c.record && c.folderStays) {
            EXPECT_TRUE(Exists(path));
        }
        native::RemoveTree(folder);
    }
}

}  // namespace
}  // namespace qv
