// The program, process, service and task commands through the interpreter,
// under Wine, with the test program qvargs (copied where a case needs it): it
// records its arguments, working folder, window state and QV_ECHO, and ends
// with the exit code it is given.
#include <gtest/gtest.h>

#include <windows.h>

#include <mstask.h>
#include <shlobj.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "ImageListPool.h"
#include "Processes.h"
#include "ProgramCommands.h"
#include "RunFixture.h"
#include "RunProgramAs.h"
#include "ScheduledTasks.h"
#include "ServiceState.h"
#include "TestProgramFiles.h"
#include "TextUtil.h"
#include "WideFiles.h"

namespace qv {
namespace {

using test::Cmd;
using test::FixtureCommand;
using test::ReadText;
using test::WaitFor;

// The interpreter with the program commands and a host that has the host form.
class ProgramHost : public test::RecordingHost {
  public:
    // The pool is built over the fixture's variable store, the same store that each run's commands
    // and Get read and write.
    explicit ProgramHost(ScriptVariables& vars) : pool(vars) {}
    // CancelSoon posts to this pool's window, so a command that waits must pump messages through
    // the form returned here for the posted message to wake it.
    TImageListPool* HostForm() override { return &pool; }
    // The line break that the engine predefines.
    void InitializeVariables(TScriptRun& run) override {
        test::RecordingHost::InitializeVariables(run);
        // Set after the base initialization; the environment argument in
        // RunProgramAsStartsInTheFolderWithStateAndEnvironment relies on $NEWLINE$ to split its
        // two entries.
        run.Vars().SetVariable("NEWLINE", "\r\n", "test");
    }
    TImageListPool pool;
};

class ProgramCommands : public ::testing::Test {
  protected:
    // Each case gets its own folder named after the test, under a parent whose name has blanks, so
    // every path the commands handle needs quoting.
    void SetUp() override {
        RegisterProgramCommands(dispatch);
        RegisterDataCommands(dispatch);
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "qv program runs\\" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        // The parent is created before the child because CreateDirectoryA makes one level only;
        // the failure when a folder already exists is ignored.
        CreateDirectoryA((std::string(temp) + "qv program runs").c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        program = Copy("qvargs.exe");
        // A FakeRunAs from an earlier case must not stay installed; nullptr puts back the engine's
        // own run-as system.
        SetRunAsSystem(nullptr);
    }
    void TearDown() override {
        // The reset comes first because a FakeRunAs lives on the test's stack and is gone once the
        // test body returns.
        SetRunAsSystem(nullptr);
        // Ending by name also reaches copies that a script started itself, which the cancel test
        // adds to started by hand.
        for (const std::string& name : started) TerminateProcessByName(name);
        for (HANDLE h : processes) CloseHandle(h);
    }

    // qvargs under another name in the case's folder (whose name has blanks).
    std::string Copy(const std::string& name) {
        const std::string to = folder + name;
        // FALSE lets the copy overwrite one already there.
        EXPECT_TRUE(
            CopyFileA((test::OwnProgramFolder() + "qvargs.exe").c_str(), to.c_str(), FALSE));
        // Clears any earlier record, so Recorded and the WaitFor on it see only what a later run
        // of the copy writes.
        DeleteFileA((folder + "qvargs.txt").c_str());
        return to;
    }
    // A copy running in the background until the test ends or it is ended.
    void StartCopy(const std::string& name, const std::string& arguments, bool copy = true) {
        // With copy false the exe already copied under that name is started again, which gives
        // CheckAndTerminateProcess two processes with one name.
        const std::string exe = copy ? Copy(name) : folder + name;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        // The quotes keep the blanks in the folder name from splitting the program path.
        std::string line = "\"" + exe + "\" " + arguments;
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &si, &pi));
        // Only the process handle is kept; the tests read its exit state, and TearDown closes it.
        CloseHandle(pi.hThread);
        processes.emplace_back(pi.hProcess);
        // Recorded at once, so TearDown ends the copy even when an assertion stops the test first.
        started.push_back(name);
    }
    // The interpreter starts each run with an empty variable store: a value the
    // script should find is set by its first commands.
    void Preset(const std::string& name, const std::string& value) { presets[name] = value; }
    // Presets persist for the whole test, and each Run repeats them in map key order before its
    // own commands; the second run of the cancel test thus keeps ABORTEDONERROR and adds
    // ABORTONERROR.
    void Run(const std::vector<FixtureCommand>& commands) {
        std::vector<FixtureCommand> script;
        for (const auto& [name, value] : presets)
            script.push_back(Cmd("Set Variable", {name, value}));
        script.insert(script.end(), commands.begin(), commands.end());
        const TScriptImage image = test::RoundTrip(test::MakeImage(script));
        // exitCode keeps the last run's result; the cancel test compares it with kExitUserCancel.
        exitCode = RunScript(image, vars, host, dispatch, "C:\\support\\setup.msi");
    }
    std::string Get(const std::string& name) { return vars.GetVariable(name); }
    // The user's cancel half a second from now, while a wait pumps.
    std::thread CancelSoon() {
        return std::thread([this] {
            Sleep(500);
            vars.SetVariable("ZEPH_IsCancelled", "TRUE", "test");
            PostMessageA(host.pool.Window(), WM_NULL, 0, 0);
        });
    }
    std::vector<std::string> Recorded() { return SplitLines(ReadText(folder + "qvargs.txt")); }
    std::vector<std::string> StartFile() {
        // Three lines: working folder, show= window state and echo= value of QV_ECHO.
        return SplitLines(ReadText(folder + "qvargs.start.txt"));
    }
    // Drops one trailing backslash and lower-cases, so "C:\Temp\X\" and "c:\temp\x" compare equal.
    static std::string NoSlash(std::string path) {
        if (!path.empty() && path.back() == '\\') path.pop_back();
        return AsciiLowerCase(path);
    }

    TVariableManager store;
    ScriptVariables vars{store};
    ProgramHost host{vars};
    TDispatchTable dispatch;
    int exitCode = 0;
    std::string folder, program;
    std::vector<std::string> started;
    std::map<std::string, std::string> presets;
    std::vector<HANDLE> processes;  // of the copies started, closed when the test ends
};

// A shell link to the program, which the shell opens without a process to follow.
std::string MakeLink(const std::string& target, const std::string& link) {
    // Each COM step runs only if the one before it succeeded, and only the interfaces actually
    // obtained are released; an empty string reports any failure.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkA* shell = nullptr;
    IPersistFile* file = nullptr;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void**>(&shell))) &&
              SUCCEEDED(shell->SetPath(target.c_str())) &&
              SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
              SUCCEEDED(file->Save(win::Widen(link).c_str(), TRUE));
    if (file) file->Release();
    if (shell) shell->Release();
    CoUninitialize();
    return ok ? link : std::string();
}

TEST_F(ProgramCommands, RunProgramResultCodes) {
    const std::string link = MakeLink(program, folder + "program.lnk");
    ASSERT_FALSE(link.empty());
    const struct {
        const char* label;
        std::string program, hidden, arguments, wait, result;
    } cases[] = {
        {"waited", program, "FALSE", "\"a b\" c /exit=7", "TRUE", "7"},
        {"waited, negative", program, "TRUE", "/exit=-5", "TRUE", "-5"},
        {"not waited, still running", program, "FALSE", "/sleep=4000", "FALSE", "259"},
        {"missing program", folder + "missing.exe", "FALSE", "", "TRUE", "-1"},
        // The program may run, but there is no process whose exit code could be read.
        {"link", link, "FALSE", "/exit=6", "TRUE", "-1"},
    };
    for (const auto& c : cases) {
        // RESULT is preset on every pass, so a command that never wrote it would show "unset"
        // rather than the last case's value.
        Preset("RESULT", "unset");
        Run({Cmd("Run Program", {c.program, c.hidden, c.arguments, c.wait, "RESULT"})});
        EXPECT_EQ(Get("RESULT"), c.result) << c.label;
        // Even the missing program and the link leave no error; their failure shows only in the
        // result variable.
        EXPECT_TRUE(host.errors.empty()) << c.label;
    }
}

TEST_F(ProgramCommands, RunProgramArgumentsFolderAndWindow) {
    Preset("DIR", folder);
    // $DIR$ ends in a backslash, so the first argument names the copy in the case's folder; AFTER
    // shows that R is set before the next command of the same run.
    Run({Cmd("Run Program", {"$DIR$qvargs.exe", "TRUE", "\"one two\" three", "TRUE", "R"}),
         Cmd("Set Variable", {"AFTER", "$R$"})});
    EXPECT_EQ(Get("AFTER"), "0");
    const auto args = Recorded();
    // Three entries: the program and two arguments, because the quotes keep "one two" together.
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], "one two");
    EXPECT_EQ(args[2], "three");
    const auto start = StartFile();
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(NoSlash(start[0]), NoSlash(folder));  // the program's own folder
    EXPECT_EQ(start[1], "show=0");                  // hidden

    // An empty result name stores no result; the run only refreshes the start file for the window
    // check.
    Run({Cmd("Run Program", {program, "FALSE", "", "TRUE", ""})});
    EXPECT_EQ(StartFile()[1], "show=1");  // shown normally
    // The engine's current directory is back where it was.
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    // Compared through NoSlash so a trailing backslash or letter case cannot make the folders look
    // different.
    EXPECT_NE(NoSlash(current), NoSlash(folder));
}

TEST_F(ProgramCommands, RunProgramCancelledEndsTheWaitAndLeavesTheProgram) {
    Preset("ABORTEDONERROR", "TRUE");  // no "Setup cancelled" box
    // The cancel comes after 0.5 s, but the checks below require the wait to last between 5 and 12
    // s, well short of the program's 20 s sleep.
    const DWORD start = GetTickCount();
    std::thread cancel = CancelSoon();
    Run({Cmd("Run Program", {program, "FALSE", "/sleep=20000", "TRUE", "RESULT"}),
         Cmd("Set Variable", {"NEXT", "ran"})});
    cancel.join();
    const DWORD took = GetTickCount() - start;
    EXPECT_EQ(Get("RESULT"), "-314");
    EXPECT_EQ(Get("NEXT"), "ran");
    EXPECT_GE(took, 5000u);
    EXPECT_LT(took, 12000u);
    // The script started qvargs.exe under its own name, so it is added for TearDown to end.
    started.push_back("qvargs.exe");
    EXPECT_NE(CountProcesses("qvargs.exe"), 0u);  // the program runs on

    // With ABORTONERROR the run ends there, as a failed installation.
    TerminateProcessByName("qvargs.exe");
    Preset("ABORTONERROR", "TRUE");
    // NEXT is preset empty, so only the Set Variable after Run Program could make it "ran".
    Preset("NEXT", "");
    cancel = CancelSoon();
    Run({Cmd("Run Program", {program, "FALSE", "/sleep=20000", "TRUE", "RESULT2"}),
         Cmd("Set Variable", {"NEXT", "ran"})});
    cancel.join();
    EXPECT_EQ(Get("NEXT"), "");
    // RESULT2 stays empty: the run stops before the command stores a result.
    EXPECT_EQ(Get("RESULT2"), "");
    EXPECT_EQ(exitCode, kExitUserCancel);
    started.push_back("qvargs.exe");
}

// A stand-in for the facilities Wine lacks; it records what it was asked.
class FakeRunAs : public TRunAsSystem {
  public:
    // Every start returns an empty process handle with the configured failure code, so no process
    // is ever started through the fake; calls records the order in which the engine asked.
    bool applies = false;
    int32_t logonFailure = kRunAsCreateFailed, tokenFailure = kRunAsDuplicateFailed;
    std::vector<std::string> calls;
    Started StartWithLogon(const TRunAsStart& s) override {
        calls.push_back("logon " + s.user + "/" + s.password + "/" + s.domain);
        return {win::TProcessHandle(), logonFailure};
    }
    bool ShellTokenApplies() override {
        calls.push_back("applies");
        return applies;
    }
    Started StartWithShellToken(const TRunAsStart&) override {
        calls.push_back("token");
        return {win::TProcessHandle(), tokenFailure};
    }
};

TEST_F(ProgramCommands, RunProgramAsStartsInTheFolderWithStateAndEnvironment) {
    const std::string work = folder + "work here";
    CreateDirectoryA(work.c_str(), nullptr);
    const struct {
        const char* state;
        const char* show;
    } states[] = {{"0", "show=1"}, {"1", "show=0"}, {"2", "show=3"},
                  {"3", "show=2"}, {"4", "show=7"}, {"9", "show=-1"}};
    for (const auto& s : states) {
        Run({Cmd("Run Program As", {program, work, "\"x y\" /exit=3", s.state, "", "", "", "R",
                                    "TRUE", "QV_ECHO=hello there$NEWLINE$OTHER=1"})});
        EXPECT_EQ(Get("R"), "3") << s.state;
        const auto start = StartFile();
        ASSERT_EQ(start.size(), 3u);
        EXPECT_EQ(start[1], s.show) << s.state;
        EXPECT_EQ(NoSlash(start[0]), NoSlash(work));
    }
    // Read after the loop, so this checks the last state's run.
    EXPECT_EQ(StartFile()[2], "echo=hello there");
    EXPECT_EQ(Recorded()[1], "x y");
    // Not waited for.
    Run({Cmd("Run Program As", {program, "", "/sleep=3000", "0", "", "", "", "R", "FALSE", ""})});
    // The same value that the not-waited case in RunProgramResultCodes expects, since the program
    // sleeps for 3 s.
    EXPECT_EQ(Get("R"), "259");
    // A window state that is not a number stops the command.
    Run({Cmd("Run Program As", {program, "", "", "normal", "", "", "", "R", "TRUE", ""})});
    // Exactly one error, so none of the earlier runs in this test reported one.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("normal"), std::string::npos);
}

TEST_F(ProgramCommands, RunProgramAsUserAndWithoutElevation) {
    FakeRunAs fake;
    SetRunAsSystem(&fake);
    // R is preset on each call, so a start that stored nothing would show "unset".
    auto runAs = [this](const std::string& user) {
        Preset("R", "unset");
        Run({Cmd("Run Program As",
                 {program, "", "/exit=4", "0", user, "secret", "DOMAIN", "R", "TRUE", ""})});
        return Get("R");
    };
    // With the default logonFailure, kRunAsCreateFailed, the command stores -11; the password and
    // domain reach the fake unchanged.
    EXPECT_EQ(runAs("someone"), "-11");
    fake.logonFailure = win::kLaunchFailed;  // the system has no log-on start
    EXPECT_EQ(runAs("someone"), "-1");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"logon someone/secret/DOMAIN",
                                                    "logon someone/secret/DOMAIN"}));
    // Without elevation from an engine that is not elevated: an ordinary start.
    fake.calls.clear();
    // The calls list is not cleared between these two runs, so the second expectation includes the
    // first run's "applies".
    EXPECT_EQ(runAs("$ZEPH_UAC$"), "4");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"applies"});
    fake.applies = true;
    // applies true leads to the token start, whose default tokenFailure gives -9.
    EXPECT_EQ(runAs("$ZEPH_UAC$"), "-9");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"applies", "applies", "token"}));
    // No user: the engine's own.
    fake.calls.clear();
    EXPECT_EQ(runAs(""), "4");
    // An empty user never consults the run-as system.
    EXPECT_TRUE(fake.calls.empty());

    // Wine's own log-on start is a stub that fails: a creation failure.
    SetRunAsSystem(nullptr);
    EXPECT_EQ(runAs("someone"), "-11");
}

TEST_F(ProgramCommands, CheckAndTerminateProcess) {
    Run({Cmd("Check Process", {"qvlinger.exe", "RUNNING"}),
         Cmd("Terminate Process", {"qvlinger.exe", "ENDED"})});
    EXPECT_EQ(Get("RUNNING"), "FALSE");
    EXPECT_EQ(Get("ENDED"), "TRUE");  // nothing to end

    // A program without windows is terminated.
    StartCopy("qvlinger.exe", "/sleep=60000");
    // Waits until the copy has written its record, so it is surely running before the check.
    ASSERT_TRUE(WaitFor([this] { return !Recorded().empty(); }));
    // The check finds the process despite the different letter case in its name.
    Run({Cmd("Check Process", {"QVLinger.EXE", "RUNNING"}),
         Cmd("Terminate Process", {"qvlinger.exe", "ENDED"}),
         Cmd("Check Process", {"qvlinger.exe", "AFTER"})});
    EXPECT_EQ(Get("RUNNING"), "TRUE");
    EXPECT_EQ(Get("ENDED"), "TRUE");
    EXPECT_EQ(Get("AFTER"), "FALSE");
    DWORD code = 1;
    // A zero timeout: the process must already have ended when Terminate Process returned.
    ASSERT_EQ(WaitForSingleObject(processes.back(), 0), WAIT_OBJECT_0);
    GetExitCodeProcess(processes.back(), &code);
    // Exit code 0 for the windowless program, while the windowed one below ends with its own
    // /exit=5.
    EXPECT_EQ(code, 0u);

    // A program with a window is asked to close first, and ends its own way.
    StartCopy("qvpolite.exe", "\"/window=QV Polite\" /exit=5");
    ASSERT_TRUE(WaitFor([] { return FindWindowA("QvArgsWindow", "QV Polite") != nullptr; }));
    Run({Cmd("Terminate Process", {"qvpolite.exe", "ENDED"})});
    EXPECT_EQ(Get("ENDED"), "TRUE");
    ASSERT_EQ(WaitForSingleObject(processes.back(), 0), WAIT_OBJECT_0);
    GetExitCodeProcess(processes.back(), &code);
    EXPECT_EQ(code, 5u);

    // Two of them: one ends, one is left.
    StartCopy("qvtwice.exe", "/sleep=60000");
    StartCopy("qvtwice.exe", "/sleep=60000", false);
    ASSERT_TRUE(WaitFor([] { return CountProcesses("qvtwice.exe") == 2; }));
    Run({Cmd("Terminate Process", {"qvtwice.exe", "ENDED"})});
    // With two processes of the name, the command ends only one and reports FALSE.
    EXPECT_EQ(Get("ENDED"), "FALSE");
    EXPECT_EQ(CountProcesses("qvtwice.exe"), 1u);
}

TEST_F(ProgramCommands, TerminateProgramClosesWindowsByTitleAndClass) {
    StartCopy("qvwin1.exe", "\"/window=QV Close Me 1\"");
    StartCopy("qvwin2.exe", "\"/window=QV Close Me 2\"");
    StartCopy("qvwin3.exe", "\"/window=Other Title\"");
    // Only the second and third windows are waited for before the script runs.
    ASSERT_TRUE(WaitFor([] { return FindWindowA("QvArgsWindow", "Other Title") != nullptr; }));
    ASSERT_TRUE(WaitFor([] { return FindWindowA("QvArgsWindow", "QV Close Me 2") != nullptr; }));
    // Both parts empty, or a title part in another letter case: nothing closes.
    Run({Cmd("Terminate Program", {"", ""}), Cmd("Terminate Program", {"qv close me", ""})});
    // Gives any close time to take effect before the zero-timeout check on the first window's
    // process.
    Sleep(500);
    EXPECT_EQ(WaitForSingleObject(processes[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // A title part: both windows that have it close, one per pass.
    Run({Cmd("Terminate Program", {"QV Close", "ArgsWin"})});
    EXPECT_EQ(WaitForSingleObject(processes[0], 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(processes[1], 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(processes[2], 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The class part alone closes the rest.
    Run({Cmd("Terminate Program", {"", "QvArgsWindow"})});
    EXPECT_EQ(WaitForSingleObject(processes[2], 5000), WAIT_OBJECT_0);
}

TEST_F(ProgramCommands, CheckServiceStates) {
    const std::string exe = folder + "qvservice.exe";
    ASSERT_TRUE(
        CopyFileA((test::OwnProgramFolder() + "qvservice.exe").c_str(), exe.c_str(), FALSE));
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    // The quotes keep the blanks in the folder from splitting the service's binary path.
    const std::string binary = "\"" + exe + "\"";
    SC_HANDLE service =
        CreateServiceA(manager, "QvCheckService", "QV Check Service", SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                       binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(service) << GetLastError();
    Run({Cmd("Check Service", {"QvCheckService", "", "STATE"}),
         Cmd("Check Service", {"QvNoSuchService", "", "MISSING"}),
         Cmd("Check Service", {"", "", "UNNAMED"})});
    EXPECT_EQ(Get("STATE"), "STOPPED");
    EXPECT_EQ(Get("MISSING"), "NOTINSTALLED");
    EXPECT_EQ(Get("UNNAMED"), "NOTINSTALLED");
    ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
    // Waits until the service reports RUNNING before the script checks it.
    EXPECT_TRUE(WaitFor([] { return ServiceState("QvCheckService", "") == "RUNNING"; }));
    Run({Cmd("Check Service", {"QvCheckService", "", "STATE"})});
    EXPECT_EQ(Get("STATE"), "RUNNING");
    SERVICE_STATUS status;
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    WaitFor([] { return ServiceState("QvCheckService", "") == "STOPPED"; });
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    // 4 and 7 are the service manager's running and paused states; 0 and 8 lie outside the defined
    // states and read as NOTINSTALLED.
    EXPECT_EQ(ServiceStateWord(4), "RUNNING");
    EXPECT_EQ(ServiceStateWord(7), "PAUSED");
    EXPECT_EQ(ServiceStateWord(0), "NOTINSTALLED");
    EXPECT_EQ(ServiceStateWord(8), "NOTINSTALLED");
}

// The task as the scheduler reads it back from its .job file.
struct TaskReadBack {
    // The remaining fields stay at their defaults unless found is true; trigger holds only the
    // first trigger.
    bool found = false;
    std::wstring program, arguments, folder;
    DWORD flags = 0;
    WORD triggers = 0;
    TASK_TRIGGER trigger = {};
};

TaskReadBack ReadTask(const wchar_t* name) {
    TaskReadBack r;
    // found is false when the scheduler cannot be created or no task has that name; each string is
    // copied and then freed with CoTaskMemFree.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskScheduler* scheduler = nullptr;
    ITask* task = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskScheduler, reinterpret_cast<void**>(&scheduler))) &&
        SUCCEEDED(scheduler->Activate(name, IID_ITask, reinterpret_cast<IUnknown**>(&task)))) {
        r.found = true;
        LPWSTR text = nullptr;
        if (SUCCEEDED(task->GetApplicationName(&text))) r.program = text, CoTaskMemFree(text);
        if (SUCCEEDED(task->GetParameters(&text))) r.arguments = text, CoTaskMemFree(text);
        if (SUCCEEDED(task->GetWorkingDirectory(&text))) r.folder = text, CoTaskMemFree(text);
        task->GetFlags(&r.flags);
        task->GetTriggerCount(&r.triggers);
        ITaskTrigger* trigger = nullptr;
        if (r.triggers && SUCCEEDED(task->GetTrigger(0, &trigger))) {
            // cbTriggerSize must be set before GetTrigger fills the structure.
            r.trigger.cbTriggerSize = sizeof r.trigger;
            trigger->GetTrigger(&r.trigger);
            trigger->Release();
        }
        task->Release();
    }
    if (scheduler) scheduler->Release();
    CoUninitialize();
    return r;
}

std::string TasksFolderJob(const std::string& name) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    // The scheduler keeps each task as <name>.job in the Tasks subfolder of the Windows folder.
    return std::string(windows) + "\\Tasks\\" + name + ".job";
}

TEST_F(ProgramCommands, ScheduleAndDeleteTask) {
    const std::string job = TasksFolderJob("QV Nightly Check");
    // A leftover job from an earlier run must not pass the file check.
    DeleteFileA(job.c_str());
    Preset("TASKNAME", "QV Nightly Check");
    Run({Cmd("Schedule Task",
             {"$TASKNAME$", "", "FALSE", "FALSE", "TRUE", "Every Friday", "10:30 PM", "TRUE",
              "TRUE|FALSE", program, folder, "/exit=1 \"a b\"", "", ""})});
    EXPECT_TRUE(host.errors.empty());
    ASSERT_NE(GetFileAttributesA(job.c_str()), INVALID_FILE_ATTRIBUTES) << job;
    TaskReadBack t = ReadTask(L"QV Nightly Check");
    ASSERT_TRUE(t.found);
    EXPECT_EQ(win::Narrow(t.program), program);
    EXPECT_EQ(win::Narrow(t.arguments), "/exit=1 \"a b\"");
    EXPECT_EQ(win::Narrow(t.folder), folder);
    EXPECT_EQ(t.flags,
              static_cast<DWORD>(TASK_FLAG_INTERACTIVE | TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET));
    ASSERT_EQ(t.triggers, 1);
    // "Every Friday" becomes a weekly trigger on Friday every week, and "10:30 PM" becomes 22:30,
    // starting today.
    EXPECT_EQ(t.trigger.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
    EXPECT_EQ(t.trigger.Type.Weekly.rgfDaysOfTheWeek, TASK_FRIDAY);
    EXPECT_EQ(t.trigger.Type.Weekly.WeeksInterval, 1);
    EXPECT_EQ(t.trigger.wStartHour, 22);
    EXPECT_EQ(t.trigger.wStartMinute, 30);
    SYSTEMTIME today;
    GetLocalTime(&today);
    EXPECT_EQ(t.trigger.wBeginDay, today.wDay);

    // The same name again: the task changes, with one trigger (system start wins).
    Run({Cmd("Schedule Task", {"QV Nightly Check", "", "TRUE", "TRUE", "TRUE", "", "", "FALSE",
                               "FALSE", program, "", "", "", ""})});
    t = ReadTask(L"QV Nightly Check");
    ASSERT_EQ(t.triggers, 1);
    EXPECT_EQ(t.trigger.TriggerType, TASK_EVENT_TRIGGER_AT_SYSTEMSTART);
    EXPECT_EQ(t.flags, static_cast<DWORD>(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON));

    // $TASKNAME$ expands from the preset; afterwards both the job file and the scheduler's lookup
    // are gone.
    Run({Cmd("Delete Scheduled Task", {"$TASKNAME$", ""})});
    EXPECT_EQ(GetFileAttributesA(job.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(ReadTask(L"QV Nightly Check").found);
}

}  // namespace
}  // namespace qv
