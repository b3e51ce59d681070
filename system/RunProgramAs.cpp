/*
 * Implements "Run Program As", which starts a program under one of three identities: another
 * account through a log-on with its profile, the desktop shell's token stripped of its
 * administrative privileges, or the engine's own user. RunAs chooses between these from the user
 * name and then waits on the process through AwaitProcess. The system calls go through a
 * TRunAsSystem that a test can swap in with SetRunAsSystem. Each start uses the engine's current
 * directory, which RunProgramWorker moves to the requested folder while the start runs. A start
 * that fails reports one of the negative kRunAs codes in place of an exit code.
 */
#include "RunProgramAs.h"

#include "DispatchTable.h"
#include "EnvironmentBlock.h"
#include "ImageListPool.h"
#include "Privileges.h"
#include "ProgramWait.h"
#include "WideFiles.h"
#include "WindowsVersion.h"
#include "WorkerThread.h"
#include "mscriptexec.h"

namespace qv {

namespace {

const TWorkerKind kRunAsWorker = {TImageListPool::kTraxTimer, false, true, false,
                                  "Cancel at Run-As Time"};

// The privileges that a start without elevation takes out of the shell's token, in this order.
const char* const kAdministrativePrivileges[] = {
    "SeCreateGlobalPrivilege",
    "SeBackupPrivilege",
    "SeCreatePagefilePrivilege",
    "SeCreateSymbolicLinkPrivilege",
    "SeDebugPrivilege",
    "SeImpersonatePrivilege",
    "SeIncreaseBasePriorityPrivilege",
    "SeIncreaseQuotaPrivilege",
    "SeLoadDriverPrivilege",
    "SeManageVolumePrivilege",
    "SeProfileSingleProcessPrivilege",
    "SeRemoteShutdownPrivilege",
    "SeRestorePrivilege",
    "SeSecurityPrivilege",
    "SeSystemEnvironmentPrivilege",
    "SeSystemProfilePrivilege",
    "SeSystemtimePrivilege",
    "SeTakeOwnershipPrivilege",
};

// The mandatory-label RIDs for medium and high integrity, compared with what win::IntegrityLevel
// returns.
constexpr DWORD kMediumIntegrity = 0x2000, kHighIntegrity = 0x3000;

TRunAsSystem g_systemFacilities;
// Every RunAs call goes through this pointer; SetRunAsSystem replaces it and nullptr points it
// back at g_systemFacilities.
TRunAsSystem* g_runAsSystem = &g_systemFacilities;

// A kernel handle closed when it goes.
struct THandle {
    HANDLE h = nullptr;
    ~THandle() {
        if (h) CloseHandle(h);
    }
};

template <typename Fn>
Fn Advapi(const char* name) {
    // Looks the function up in the already-loaded advapi32 without loading it; null when either
    // the module or the function is missing, which callers report as kLaunchFailed.
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    // The cast passes through void* because the lookup returns a generic procedure pointer.
    return advapi ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(advapi, name)))
                  : nullptr;
}

// What the wide start functions take: the command line, the start-up window
// state and a wide environment block.
struct TWideStart {
    explicit TWideStart(const TRunAsStart& start)
        : commandLine(win::Widen(win::CommandLineOf(start.program, start.arguments))),
          environment(win::Widen(start.environment)) {
        info.cb = sizeof info;
        if (start.show >= 0) {
            info.dwFlags = STARTF_USESHOWWINDOW;
            info.wShowWindow = static_cast<WORD>(start.show);
        }
    }
    DWORD Flags() const {
        // A non-empty block has been widened, so the system has to be told the block is Unicode.
        return CREATE_NEW_CONSOLE | (environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT);
    }
    void* Environment() { return environment.empty() ? nullptr : environment.data(); }

    std::wstring commandLine, environment;
    STARTUPINFOW info = {};
    PROCESS_INFORMATION process = {};
};

TRunAsSystem::Started Created(BOOL ok, const PROCESS_INFORMATION& process) {
    // A failed create is reported as kRunAsCreateFailed (-11); on success the thread handle is
    // closed and only the process is kept.
    if (!ok) return {win::TProcessHandle(), kRunAsCreateFailed};
    CloseHandle(process.hThread);
    return {win::TProcessHandle(process.hProcess), 0};
}

// The engine's own user, in the engine's current directory.
TRunAsSystem::Started StartAsEngineUser(const TRunAsStart& start) {
    win::TProgramStart process;
    process.program = start.program;
    process.arguments = start.arguments;
    process.show = start.show;
    // A process start rather than the shell is used, so the environment block and the new console
    // apply.
    process.via = win::TProgramStart::Via::Process;
    // The new console matches the flags that TWideStart::Flags gives the other two routes.
    process.creationFlags = CREATE_NEW_CONSOLE;
    process.environment = start.environment;
    win::TProcessHandle handle = win::StartProgram(process);
    const int32_t failure = handle ? 0 : kRunAsCreateFailed;
    return {std::move(handle), failure};
}

// The process owning the desktop's window (the shell); 0 when there is none.
DWORD ShellProcessId() {
    DWORD pid = 0;
    // The shell's desktop window has the class "Progman"; if it is not found, pid stays 0.
    if (HWND desktop = FindWindowA("Progman", nullptr)) GetWindowThreadProcessId(desktop, &pid);
    return pid;
}

DWORD ProcessIntegrity(HANDLE process) {
    THandle token;
    // 0 when the token cannot be opened, which matches neither integrity constant, so every check
    // that uses it fails.
    if (!OpenProcessToken(process, TOKEN_QUERY, &token.h)) return 0;
    return win::IntegrityLevel(token.h);
}

void RunProgramAsCommand(TScriptRun& run) {
    std::string p[11];  // the path-converted parameters
    // Parameters: 1 program, 2 folder, 3 arguments, 4 window state, 5 user, 6 password, 7 domain,
    // 8 result variable, 9 wait, 10 environment.
    for (size_t k : {1, 2, 3, 5, 6, 7, 10}) p[k] = run.AsPath(k);
    const int show = ShowCommandOfWindowState(run.Integer(4));
    const std::string result = run.ResultAsWritten(8);
    const bool wait = run.Flag(9);
    const TRunAsStart start{p[1], p[3], show, EnvironmentBlock(p[10]), p[5], p[6], p[7]};
    // The folder is not part of TRunAsStart: RunProgramWorker makes it the current directory, and
    // every start inherits it from there.
    const std::string& folder = p[2];
    TRunAsSystem& system = *g_runAsSystem;
    const std::optional<int32_t> code = RunProgramWorker(
        run, kRunAsWorker, folder,
        [start, wait, &system](win::TGiveUp giveUp) { return RunAs(start, wait, system, giveUp); });
    if (code && !result.empty()) run.SetResult(result, std::to_string(*code));
}

}  // namespace

TRunAsSystem::Started TRunAsSystem::StartWithLogon(const TRunAsStart& start) {
    using Fn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                             LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
    const auto logon = Advapi<Fn>("CreateProcessWithLogonW");
    if (!logon) return {win::TProcessHandle(), win::kLaunchFailed};
    TWideStart wide(start);
    const BOOL ok = logon(win::Widen(start.user).c_str(), win::Widen(start.domain).c_str(),
                          win::Widen(start.password).c_str(), LOGON_WITH_PROFILE, nullptr,
                          wide.commandLine.data(), wide.Flags(), wide.Environment(), nullptr,
                          &wide.info, &wide.process);
    return Created(ok, wide.process);
}

bool TRunAsSystem::ShellTokenApplies() {
    // 6.0 is Windows Vista, the first version with integrity levels.
    if (!WindowsVersionAtLeast(6, 0, false)) return false;
    if (ProcessIntegrity(GetCurrentProcess()) != kHighIntegrity) return false;
    const DWORD shell = ShellProcessId();
    if (!shell) return false;
    THandle process;
    process.h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell);
    if (!process.h || ProcessIntegrity(process.h) != kMediumIntegrity) return false;
    // Enabled last, only once every other condition has held, because StartWithShellToken then
    // opens the shell process with all access.
    return win::EnableOwnPrivilege("SeDebugPrivilege");
}

TRunAsSystem::Started TRunAsSystem::StartWithShellToken(const TRunAsStart& start) {
    THandle shell, token, copy;
    shell.h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ShellProcessId());
    if (!shell.h) return {win::TProcessHandle(), kRunAsOpenShellFailed};
    if (!OpenProcessToken(shell.h, TOKEN_DUPLICATE | TOKEN_QUERY, &token.h))
        return {win::TProcessHandle(), kRunAsOpenTokenFailed};
    // A primary token is required to start a process, and the copy lets privileges be removed
    // without touching the shell's own token.
    if (!DuplicateTokenEx(token.h, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                          &copy.h))
        return {win::TProcessHandle(), kRunAsDuplicateFailed};
    for (const char* privilege : kAdministrativePrivileges)
        if (!win::RemovePrivilege(copy.h, privilege))
            return {win::TProcessHandle(), kRunAsPrivilegesFailed};
    using Fn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                             LPPROCESS_INFORMATION);
    // Without the function the program does not run: a failure, not a success.
    const auto withToken = Advapi<Fn>("CreateProcessWithTokenW");
    if (!withToken) return {win::TProcessHandle(), win::kLaunchFailed};
    TWideStart wide(start);
    const BOOL ok = withToken(copy.h, 0, nullptr, wide.commandLine.data(), wide.Flags(),
                              wide.Environment(), nullptr, &wide.info, &wide.process);
    return Created(ok, wide.process);
}

void SetRunAsSystem(TRunAsSystem* system) {
    g_runAsSystem = system ? system : &g_systemFacilities;
}

int32_t RunAs(const TRunAsStart& start, bool wait, TRunAsSystem& system, win::TGiveUp giveUp) {
    TRunAsSystem::Started started;
    // For example user "$ZEPH_UAC$" with an engine that is not elevated fails ShellTokenApplies
    // and starts as the engine's own user; any other non-empty name logs on, and an empty name
    // also starts as the engine's user.
    if (start.user == kRunWithoutElevation)
        started = system.ShellTokenApplies() ? system.StartWithShellToken(start)
                                             : StartAsEngineUser(start);
    else if (!start.user.empty())
        started = system.StartWithLogon(start);
    else
        started = StartAsEngineUser(start);
    // With no process, the route's failure code becomes the exit code, such as -9 when the token
    // copy failed.
    if (!started.process) return started.failure;
    return win::AwaitProcess(started.process, wait, giveUp);
}

int ShowCommandOfWindowState(int64_t state) {
    switch (state) {
        case 0:
            return SW_SHOWNORMAL;
        case 1:
            return SW_HIDE;
        case 2:
            return SW_SHOWMAXIMIZED;
        case 3:
            return SW_SHOWMINIMIZED;
        case 4:
            return SW_SHOWMINNOACTIVE;
        default:
            // -1 leaves STARTF_USESHOWWINDOW unset, so the program picks its own window state.
            return -1;
    }
}

void RegisterRunProgramAsCommand(TDispatchTable& table) {
    table.Register("Run Program As", RunProgramAsCommand);
}

}  // namespace qv
