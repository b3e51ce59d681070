// The native executor's system actions under Wine, each with the real facility:
// a service installed, started, stopped and deleted through the service control
// manager; a library registered through regsvr32; "Register Library" with a
// library, a type library and a program; an ODBC driver registered and
// a data source configured through odbccp32 and the driver's own setup library;
// the global assembly cache through its seam; local files copied and moved; the
// bound on NATIVE_ERROR "RETRY"; and targets blocked by a file in the way.
#include <windows.h>

#include <oleauto.h>

#include <chrono>
#include <functional>

#include "AssemblyCache.h"
#include "NativeExecutorFixture.h"
#include "SelfRegistration.h"
#include "WideFiles.h"

namespace qv {
namespace {

constexpr const char* kService = "QuorvaneTestSvc";
constexpr const char* kDriver = "Quorvane Test Driver";
constexpr const char* kTestDllKey = "Software\\QuorvaneTestDll";

std::string RegText(HKEY root, const std::string& key, const std::string& name, REGSAM view = 0) {
    char buf[1024];
    DWORD size = sizeof buf;
    HKEY k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS)
        return "<no key>";
    DWORD kind = 0;
    const LONG rc =
        RegQueryValueExA(k, name.c_str(), nullptr, &kind, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return "<none>";
    if (kind == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(buf));
    return std::string(buf);
}

void DeleteTestService() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return;
    if (SC_HANDLE service = OpenServiceA(manager, kService, SERVICE_ALL_ACCESS)) {
        SERVICE_STATUS status;
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

// The service's state, or 0 when it does not exist.
// The test service's program, start type and display name, "|"-separated.
std::string ServiceConfig() {
    std::string text;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (SC_HANDLE service = OpenServiceA(manager, kService, SERVICE_QUERY_CONFIG)) {
        char buf[8192];
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buf);
        DWORD needed = 0;
        if (QueryServiceConfigA(service, config, sizeof buf, &needed))
            text = std::string(config->lpBinaryPathName) + "|" +
                   std::to_string(config->dwStartType) + "|" + config->lpDisplayName;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return text;
}

DWORD ServiceState() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    DWORD state = 0;
    if (SC_HANDLE service = OpenServiceA(manager, kService, SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status;
        if (QueryServiceStatus(service, &status)) state = status.dwCurrentState;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return state;
}

class NativeSystemActionsTest : public NativeExecutorTest {
  protected:
    void SetUp() override {
        NativeExecutorTest::SetUp();
        CleanMachine();
    }
    void TearDown() override {
        CleanMachine();
        NativeExecutorTest::TearDown();
    }
    static void CleanMachine() {
        DeleteTestService();
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestDllKey);
        HKEY odbc;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI", 0, KEY_ALL_ACCESS,
                          &odbc) == ERROR_SUCCESS) {
            RegDeleteTreeA(odbc, kDriver);
            RegCloseKey(odbc);
        }
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers",
                           kDriver);
    }
    // Ships a file of the test build in the data folder.
    void Ship(const std::string& built, const std::string& as) {
        ASSERT_TRUE(CopyFileA((OwnFolder() + built).c_str(), (data + as).c_str(), FALSE)) << built;
    }
    size_t ErrorBlocks() const {
        return static_cast<size_t>(
            std::count(host.lines.begin(), host.lines.end(), "        <NATIVE ERROR>"));
    }
    std::vector<std::string> ServiceRecord(const std::string& folder) const {
        return {"S",
                kService,
                "Quorvane Test Service",
                "A service for the tests",
                "",
                "",
                folder,
                "0",
                "FALSE",
                "1",
                "1",
                "",
                "",
                "--from-binary-path"};
    }
};

TEST_F(NativeSystemActionsTest, ServiceIsInstalledStartedStoppedAndDeleted) {
    Ship("qvservice.exe", "qvservice.exe");
    image.NativeFileManifest = {"S", "NEWHEADER", "qvservice.exe", ""};
    const std::string folder = root + "Service\\";
    ASSERT_TRUE(Run("Install Service", ServiceRecord(folder)));
    EXPECT_TRUE(Exists(folder + "qvservice.exe"));
    EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Delete Folder", "Delete File", "Delete Service",
                                                   "Delete Registry"}));
    EXPECT_EQ(NativeLog().Pending()[2].data, kService);
    EXPECT_EQ(NativeLog().Pending()[2].weight, 5120u);
    EXPECT_EQ(
        RegText(HKEY_LOCAL_MACHINE, std::string("SYSTEM\\CurrentControlSet\\Services\\") + kService,
                "Description"),
        "A service for the tests");
    const std::string binary = "\"" + folder + "qvservice.exe\" --from-binary-path";
    EXPECT_EQ(ServiceConfig(), binary + "|3|Quorvane Test Service");
    EXPECT_TRUE(
        HasLine("        < QuorvaneTestSvc, Quorvane Test Service, A service for the "
                "tests >"));

    // A second install of the same program (a repair, a modify) meets the
    // product's own service: it takes the record's settings without an error,
    // and logs no removal of its own (the first install's entry removes it).
    auto deletesService = [this] {
        const std::vector<std::string> actions = Actions();
        return std::count(actions.begin(), actions.end(), "Delete Service") != 0;
    };
    NativeLog() = TNativeLog();
    vars.SetVariable("NATIVE_OVERWRITE", "NEVER", "Test");
    std::vector<std::string> repair = ServiceRecord(folder);
    repair[2] = "Quorvane Test Service, repaired";
    repair[9] = "0";
    EXPECT_TRUE(Run("Install Service", repair));
    EXPECT_EQ(ErrorBlocks(), 0u);
    EXPECT_FALSE(deletesService());
    EXPECT_EQ(ServiceConfig(), binary + "|2|Quorvane Test Service, repaired");

    // The same name held by another program's service: an error, skipped in a
    // silent run; the service keeps its settings and no removal is logged.
    NativeLog() = TNativeLog();
    host.lines.clear();
    EXPECT_TRUE(Run("Install Service", ServiceRecord(root + "Other\\")));
    EXPECT_EQ(ErrorBlocks(), 1u);
    EXPECT_FALSE(deletesService());
    EXPECT_EQ(ServiceConfig(), binary + "|2|Quorvane Test Service, repaired");
    NativeLog() = TNativeLog();

    // Start with arguments and wait; stop; start again; stop and delete.
    struct Step {
        const char* operation;
        const char* arguments;
        DWORD state;  // afterwards; 0: the service is gone
    };
    const Step steps[] = {{"0", "one \"two words\"", SERVICE_RUNNING},
                          {"0", "", SERVICE_RUNNING},  // already running: no failure
                          {"1", "", SERVICE_STOPPED},
                          {"2", "", 0}};
    const std::string started = folder + "qvservice.exe.started";
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string("operation ") + s.operation);
        host.lines.clear();
        ASSERT_TRUE(Run("Control Service", {kService, s.arguments, s.operation, "TRUE"}));
        EXPECT_EQ(ErrorBlocks(), 0u);
        EXPECT_TRUE(HasLine(std::string("        < ") + kService + ", " + s.arguments + " >"));
        EXPECT_EQ(ServiceState(), s.state);
    }
    EXPECT_EQ(Read(started), "one\r\ntwo words\r\n");
    EXPECT_TRUE(Exists(folder + "qvservice.exe.stopped"));
    EXPECT_TRUE(Actions().empty()) << "controlling a service leaves no undo entry";

    // A service that does not exist: an error, skipped.
    host.lines.clear();
    EXPECT_TRUE(Run("Control Service", {kService, "", "0", "FALSE"}));
    EXPECT_EQ(ErrorBlocks(), 1u);
}

TEST_F(NativeSystemActionsTest, SelfRegistrationThroughRegsvr32) {
    Ship("qvtestdll.dll", "reg.dll");
    Write(data + "broken.dll", "not a library");
    struct Case {
        const char* file;
        bool shared;
        bool registered;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"reg.dll", false, true, {"Delete Folder", "Delete File", "Unregister File"}},
        {"reg.dll", true, true, {"Delete Folder", "Unshare Self Registering File"}},
        {"broken.dll", false, false, {"Delete Folder", "Delete File"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.shared ? " shared" : ""));
        const std::string folder = root + (c.shared       ? "Shared\\"
                                           : c.registered ? "Reg\\"
                                                          : "Broken\\");
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestDllKey);
        NativeLog() = TNativeLog();
        host.lines.clear();
        image.NativeFileManifest = {"G", "NEWHEADER", c.file, ""};
        std::vector<std::string> record = FilesRecord(folder, c.shared);
        record[6] = "TRUE";
        ASSERT_TRUE(Run("Install Files", record));
        const std::string target = folder + c.file;
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, kTestDllKey, "Registered"),
                  c.registered ? target : "<no key>");
        ASSERT_EQ(Actions(), c.actions);
        EXPECT_EQ(ErrorBlocks(), c.registered ? 0u : 1u);
        EXPECT_TRUE(HasLine("          < regsvr32 " + target + " >"));
        if (c.registered) {
            EXPECT_EQ(NativeLog().Pending().back().data, target);
        }
        if (c.shared) {
            EXPECT_EQ(NativeLog().Pending().back().weight, 102912u);
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE,
                               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls",
                               target.c_str());
        }
    }
}

// A type library of the tests' own, written by the system's type library writer.
constexpr GUID kTestTypeLib = {
    0x6C1D2A7E, 0x3B4F, 0x4E58, {0x9A, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50, 0x61}};
constexpr const char* kTestTypeLibKey = "TypeLib\\{6C1D2A7E-3B4F-4E58-9A0B-1C2D3E4F5061}";

void WriteTypeLibrary(const std::string& path) {
    ICreateTypeLib2* writer = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateTypeLib2(SYS_WIN32, win::Widen(path).c_str(), &writer)));
    writer->SetName(const_cast<LPOLESTR>(L"QuorvaneTestLib"));
    writer->SetGuid(kTestTypeLib);
    writer->SetVersion(1, 0);
    EXPECT_TRUE(SUCCEEDED(writer->SaveAllChanges()));
    writer->Release();
}

// "Register Library" in the order a script would: each kind registered, then
// unregistered, each time from the file's own folder, and files that cannot be
// registered reported as such. The current folder is the same afterwards.
TEST_F(NativeSystemActionsTest, RegisterLibraryByKind) {
    const std::string folder = root + "Lib\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string dll = folder + "reg.dll", tlb = folder + "types.tlb",
                      exe = folder + "server.exe";
    ASSERT_TRUE(CopyFileA((OwnFolder() + "qvtestdll.dll").c_str(), dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((OwnFolder() + "qvservice.exe").c_str(), exe.c_str(), FALSE));
    WriteTypeLibrary(tlb);
    Write(folder + "broken.dll", "not a library");
    Write(folder + "broken.tlb", "not a type library");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kTestTypeLibKey);
    // What each kind leaves in the registry or beside the program.
    const auto dllState = [] { return RegText(HKEY_CURRENT_USER, kTestDllKey, "Registered"); };
    const auto tlbState = [] {
        return RegText(HKEY_CLASSES_ROOT, std::string(kTestTypeLibKey) + "\\1.0\\0\\win32", "");
    };
    // The program writes its current folder: the file's own.
    const std::string here = folder.substr(0, folder.size() - 1) + "\r\n";
    const auto exeState = [&] {
        return Read(exe + ".regserver") + "|" + Read(exe + ".unregserver");
    };
    struct Case {
        std::string file;
        bool registering;
        bool result;
        std::function<std::string()> state;
        std::string after;
    };
    const Case cases[] = {
        {dll, true, true, dllState, dll},
        {dll, false, true, dllState, "<none>"},  // the library keeps its key
        {tlb, true, true, tlbState, tlb},
        {tlb, false, true, tlbState, "<no key>"},
        {exe, true, true, exeState, here + "|"},
        {exe, false, true, exeState, here + "|" + here},
        {folder + "missing.exe", true, false, exeState, here + "|" + here},
        {folder + "missing.dll", true, false, dllState, "<none>"},
        {folder + "missing.tlb", true, false, tlbState, "<no key>"},
        {folder + "broken.dll", true, false, dllState, "<none>"},
        {folder + "broken.tlb", true, false, tlbState, "<no key>"},
        {"", true, false, dllState, "<none>"},
    };
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.registering ? " register" : " unregister"));
        // The program's marks: only the run of this step counts.
        if (c.file == exe)
            DeleteFileA((exe + (c.registering ? ".regserver" : ".unregserver")).c_str());
        EXPECT_EQ(RegisterLibrary(c.file, c.registering), c.result);
        EXPECT_EQ(c.state(), c.after);
        char now[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, now);
        EXPECT_STREQ(now, before);
    }
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kTestTypeLibKey);
}

TEST_F(NativeSystemActionsTest, OdbcDriverAndDataSource) {
    Ship("qvtestdll.dll", "qvodbc.dll");
    // The pair's second line names the driver's setup library: here the same file.
    image.NativeFileManifest = {"D", "NEWHEADER", "qvodbc.dll", "qvodbc.dll"};
    const std::string folder = root + "Odbc\\";
    const std::string key = std::string("SOFTWARE\\ODBC\\ODBCINST.INI\\") + kDriver;
    const std::vector<std::string> record = {"D", kDriver, folder,
                                             "APILevel=1$NEWLINE$FileUsage=0"};
    ASSERT_TRUE(Run("Install ODBC Driver", record));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, "UsageCount"), "1");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, "APILevel"), "1");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, "FileUsage"), "0");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, "Driver"), folder + "qvodbc.dll");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, "Setup"), folder + "qvodbc.dll");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", kDriver),
              "Installed");
    // The driver's files leave no "Delete File"; its registry values are permanent.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Delete Folder", "Delete ODBC Driver"}));
    const TUndoEntry& entry = NativeLog().Pending().back();
    EXPECT_EQ(UndoFields(entry.action, entry.data),
              (std::vector<std::string>{kDriver, folder + "qvodbc.dll", folder + "qvodbc.dll"}));
    EXPECT_EQ(entry.weight, 10240u);
    EXPECT_TRUE(HasLine(std::string("        < ") + kDriver + " >"));
    vars.SetVariable("NATIVE_OVERWRITE", "NEVER", "Test");
    ASSERT_TRUE(Run("Install ODBC Driver", record));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, key, "UsageCount"), "2");

    // Data sources go through odbccp32 to the driver's setup library (ConfigDSN).
    struct Case {
        const char* name;
        const char* driver;
        const char* system;
        std::string recorded;  // what ConfigDSN saw; "<none>": not called
    };
    const Case cases[] = {
        {"QvUser", kDriver, "FALSE",
         std::string("1|user|") + kDriver + "|DSN=QvUser;Database=x;Server=y z"},
        // The installer hands a system data source on as an add in system mode.
        {"QvSystem", kDriver, "TRUE",
         std::string("1|system|") + kDriver + "|DSN=QvSystem;Database=x;Server=y z"},
        {"QvNoDriver", "No Such Driver", "FALSE", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeLog() = TNativeLog();
        host.lines.clear();
        ASSERT_TRUE(
            Run("Create ODBC DSN", {c.name, c.driver, c.system, "Database=x$NEWLINE$Server=y z"}));
        EXPECT_EQ(RegText(HKEY_CURRENT_USER, kTestDllKey, std::string("DSN ") + c.name),
                  c.recorded);
        const bool made = c.recorded != "<none>";
        EXPECT_EQ(ErrorBlocks(), made ? 0u : 1u);
        if (!made) {  // the message names the data source
            const auto error =
                std::find(host.lines.begin(), host.lines.end(), "        <NATIVE ERROR>");
            ASSERT_NE(error, host.lines.end());
            EXPECT_NE(error[1].find(c.name), std::string::npos) << error[1];
        }
        ASSERT_EQ(NativeLog().Pending().size(), made ? 1u : 0u);
        if (made) {
            const TUndoEntry& e = NativeLog().Pending()[0];
            EXPECT_EQ(e.action, "Remove ODBC DSN");
            EXPECT_EQ(UndoFields(e.action, e.data),
                      (std::vector<std::string>{c.name, c.driver, c.system}));
        }
    }
}

// A double of the global assembly cache, which Wine lacks.
class CacheDouble : public TAssemblyCache {
  public:
    struct Call {
        std::wstring file, reference, description;
        bool force;
    };
    std::vector<Call> installs;
    HRESULT result = S_OK;
    HRESULT Install(const std::wstring& file, const std::wstring& reference,
                    const std::wstring& description, bool force) override {
        installs.push_back({file, reference, description, force});
        return result;
    }
    HRESULT Uninstall(const std::wstring&, const std::wstring&, const std::wstring&) override {
        return E_NOTIMPL;
    }
};

TEST_F(NativeSystemActionsTest, AssembliesGoThroughTheCacheSeam) {
    Write(data + "lib.dll", "assembly");
    const std::string name =
        "Lib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef";
    image.NativeFileManifest = {"A", "NEWHEADER", "lib.dll", name};
    image.ProductCode = "{11111111-2222-3333-4444-555555555555}";
    image.ProductTitle = "Assembly Product";
    const std::string folder = root + "Asm\\";

    // The real cache: under Wine there is no .NET runtime, so it fails cleanly.
    EXPECT_FALSE(SUCCEEDED(AssemblyCache().Install(L"C:\\none.dll", L"{x}", L"x", false)));

    CacheDouble cache;
    ReplaceAssemblyCache(&cache);
    vars.SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "Test");
    ASSERT_TRUE(Run("Install Assembly", {"A", folder, "TRUE"}));
    ASSERT_EQ(cache.installs.size(), 1u);
    const std::string source = data + "lib.dll";
    EXPECT_EQ(cache.installs[0].file, std::wstring(source.begin(), source.end()));
    EXPECT_EQ(cache.installs[0].reference, L"{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(cache.installs[0].description, L"Assembly Product");
    EXPECT_TRUE(cache.installs[0].force);
    EXPECT_FALSE(Exists(folder)) << "into the cache, not into the folder";
    ASSERT_EQ(Actions(), (std::vector<std::string>{"Remove Assembly"}));
    EXPECT_EQ(UndoFields("Remove Assembly", NativeLog().Pending()[0].data),
              (std::vector<std::string>{name}));
    EXPECT_TRUE(HasLine("        < GAC: lib.dll >"));

    // A refusing cache: the error is skipped and leaves no undo entry.
    NativeLog() = TNativeLog();
    cache.result = E_ACCESSDENIED;
    EXPECT_TRUE(Run("Install Assembly", {"A", folder, "TRUE"}));
    EXPECT_TRUE(Actions().empty());
    EXPECT_EQ(ErrorBlocks(), 1u);

    // Outside the cache: a plain file copy.
    EXPECT_TRUE(Run("Install Assembly", {"A", folder, "FALSE"}));
    EXPECT_EQ(Read(folder + "lib.dll"), "assembly");
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Delete Folder", "Delete File"}));
    EXPECT_EQ(cache.installs.size(), 2u);
    ReplaceAssemblyCache(nullptr);
}

TEST_F(NativeSystemActionsTest, CopyAndMoveLocalFiles) {
    struct Case {
        const char* mask;
        const char* copy;
        const char* subfolders;
        const char* newName;
        std::vector<std::string> targets;  // below the destination
        bool sourcesKept;
    };
    const Case cases[] = {
        {"*.txt", "TRUE", "FALSE", "", {"a.txt"}, true},
        {"*.txt", "TRUE", "TRUE", "", {"a.txt", "sub\\c.txt"}, true},
        {"*.txt", "FALSE", "TRUE", "", {"a.txt", "sub\\c.txt"}, false},
        {"a.txt", "TRUE", "FALSE", "renamed.txt", {"renamed.txt"}, true},
        {"*.txt", "TRUE", "FALSE", "renamed.txt", {"a.txt"}, true},  // a mask ignores the name
    };
    const std::string source = root + "src\\", destination = root + "dst\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " copy=" + c.copy + " sub=" + c.subfolders + " " +
                     c.newName);
        RemoveTree(source);
        RemoveTree(destination);
        CreateDirectoryA(source.c_str(), nullptr);
        CreateDirectoryA((source + "sub").c_str(), nullptr);
        Write(source + "a.txt", "A");
        Write(source + "b.log", "BB");
        Write(source + "sub\\c.txt", "CCC");
        NativeLog() = TNativeLog();
        host.lines.clear();
        const std::vector<std::string> record = {source, c.mask,       destination,
                                                 c.copy, c.subfolders, c.newName};
        const uint64_t expectedSize = std::string(c.subfolders) == "TRUE" ? 4u : 1u;
        EXPECT_EQ(LocalFilesSize(*ReadRecordOf<TCopyMoveLocalFilesRecord>(record)), expectedSize);
        ASSERT_TRUE(Run("Copy/Move Local Files", record));
        size_t deleteEntries = 0;
        for (const std::string& t : c.targets) {
            EXPECT_TRUE(Exists(destination + t)) << t;
            const std::string from = source + (t.find("sub") == 0 ? "sub\\c.txt" : "a.txt");
            EXPECT_TRUE(HasLine("        < " + from + " -> " + destination + t + " >"));
            EXPECT_EQ(Exists(from), c.sourcesKept);
        }
        for (const auto& e : NativeLog().Pending()) deleteEntries += e.action == "Delete File";
        EXPECT_EQ(deleteEntries, c.targets.size());
        EXPECT_FALSE(Exists(destination + "b.log"));
        EXPECT_TRUE(HasLine("        < " + source + c.mask + " -> " + destination + " >"));
    }
}

// NATIVE_ERROR "RETRY" on a change that never succeeds: ten automatic retries,
// then the question as without "RETRY" (a silent run skips).
TEST_F(NativeSystemActionsTest, RetryModeIsBounded) {
    struct Case {
        bool silent;
        int answer;  // to the question after the retries
        bool succeeds;
        int questions;
    };
    const Case cases[] = {{true, 0, true, 0}, {false, IDNO, true, 1}, {false, IDCANCEL, false, 1}};
    const std::vector<std::string> failing = {"FALSE", "1", "Software\\QvNativeExec",
                                              "N",     "x", "NOSUCHTYPE"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.silent ? "silent" : "asked") + " " + std::to_string(c.answer));
        host.lines.clear();
        vars.SetSilent(c.silent);
        vars.SetVariable("NATIVE_ERROR", "RETRY", "Test");
        vars.SetVariable("ZEPH_IsCancelled", "FALSE", "Test");
        int questions = 0;
        TNativeContext context{
            vars, image, host, terminate, false, 0, [&](const TNativeQuestion& q) {
                ++questions;
                EXPECT_EQ(q.caption, "Error");
                return c.answer;
            }};
        TNativeExecutor executor(context);
        EXPECT_EQ(executor.Execute("Write Registry", failing), c.succeeds);
        EXPECT_EQ(ErrorBlocks(), 11u) << "the first failure and ten retries";
        EXPECT_EQ(questions, c.questions);
        EXPECT_TRUE(HasLine("          < Retried 10 times >"));
        EXPECT_TRUE(NativeLog().Pending().empty());
    }
}

// A file where a folder must go, and a folder where a file must go: the error
// is shown (skipped in a silent run), the thing in the way stays as it was, and
// nothing lands elsewhere.
TEST_F(NativeSystemActionsTest, SomethingInTheWay) {
    Write(data + "f.txt", "new");
    image.NativeFileManifest = {"G", "NEWHEADER", "f.txt", "inner"};
    struct Case {
        const char* what;
        std::string blocker;  // below the target folder
        bool isFolder;
    };
    const Case cases[] = {{"a file named like the subfolder", "inner", false},
                          {"a folder named like the file", "inner\\f.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = root + "Blocked\\";
        RemoveTree(target);
        CreateDirectoryA(target.c_str(), nullptr);
        CreateDirectoryA((target + "inner").c_str(), nullptr);
        if (c.isFolder) {
            CreateDirectoryA((target + c.blocker).c_str(), nullptr);
        } else {
            RemoveDirectoryA((target + "inner").c_str());
            Write(target + c.blocker, "in the way");
        }
        host.lines.clear();
        NativeLog() = TNativeLog();
        vars.SetVariable("NATIVE_OVERWRITE", "ALWAYS", "Test");
        vars.SetVariable("NATIVE_OVERWRITE_OLDER", "TRUE", "Test");
        EXPECT_TRUE(Run("Install Files", FilesRecord(target)));
        EXPECT_GE(ErrorBlocks(), 1u);
        if (c.isFolder)
            EXPECT_TRUE(GetFileAttributesA((target + c.blocker).c_str()) &
                        FILE_ATTRIBUTE_DIRECTORY);
        else
            EXPECT_EQ(Read(target + c.blocker), "in the way");
        EXPECT_FALSE(Exists(target + "f.txt"));
        EXPECT_TRUE(Actions().empty()) << "a skipped copy keeps no undo entry";
    }
}

}  // namespace
}  // namespace qv
