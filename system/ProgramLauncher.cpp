/*
 * Starts a program either through the shell's execute operation or with CreateProcessA, and
 * returns its process as a TProcessHandle that closes the handle when it goes. StartProgram picks
 * the route from TProgramStart::via. AwaitProcess then waits on that handle, checking once a
 * second, or reads its state at once, and turns it into an exit code. LaunchProgram chains the
 * two, so the handle lives only for the length of the call.
 */
#include "ProgramLauncher.h"

#include <shellapi.h>

namespace qv::win {

namespace {

TProcessHandle ShellStart(const TProgramStart& start, DWORD* error) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS makes the shell hand back hProcess to wait on, FLAG_NO_UI keeps error dialogs
    // from blocking a worker, and NOASYNC makes the call finish before it returns.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = start.program.c_str();
    info.lpParameters = start.arguments.empty() ? nullptr : start.arguments.c_str();
    info.lpDirectory = start.folder.empty() ? nullptr : start.folder.c_str();
    // A negative show such as -1 means the program's own default window state.
    info.nShow = start.show < 0 ? SW_SHOWDEFAULT : start.show;
    info.lpVerb = "open";
    BOOL ok = ShellExecuteExA(&info);
    if (!ok) {  // a document without an "open" verb: its default verb
        info.lpVerb = nullptr;
        // Cleared so a handle from the failed first try cannot be taken as a result of the second.
        info.hProcess = nullptr;
        ok = ShellExecuteExA(&info);
    }
    if (error) *error = ok ? 0 : GetLastError();
    // A link, or a document that a running program opened, leaves no process to wait for.
    if (ok && !info.hProcess && error) *error = ERROR_INVALID_HANDLE;
    return TProcessHandle(ok ? info.hProcess : nullptr);
}

TProcessHandle ProcessStart(const TProgramStart& start, DWORD* error) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (start.show >= 0) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(start.show);
    }
    PROCESS_INFORMATION process = {};
    // For example "C:\a b\x.exe" with "-q" gives "\"C:\a b\x.exe\" -q". A local copy is needed
    // because CreateProcessA takes a writable command-line buffer.
    std::string commandLine = CommandLineOf(start.program, start.arguments);
    std::string environment = start.environment;
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, start.creationFlags,
                        environment.empty() ? nullptr : environment.data(),
                        start.folder.empty() ? nullptr : start.folder.c_str(), &startup,
                        &process)) {
        if (error) *error = GetLastError();
        return TProcessHandle();
    }
    if (error) *error = 0;
    // Only the process handle is waited on, so the thread handle is closed straight away.
    CloseHandle(process.hThread);
    return TProcessHandle(process.hProcess);
}

}  // namespace

TProcessHandle::~TProcessHandle() {
    if (h_) CloseHandle(h_);
}

TProcessHandle& TProcessHandle::operator=(TProcessHandle&& other) noexcept {
    // Without this check, assigning a handle to itself would close the handle it keeps.
    if (this != &other) {
        if (h_) CloseHandle(h_);
        h_ = other.h_;
        other.h_ = nullptr;
    }
    return *this;
}

std::string CommandLineOf(const std::string& program, const std::string& arguments) {
    // The program is always quoted, so spaces in its path do not split it; an empty argument
    // string adds no trailing space.
    return "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
}

TProcessHandle StartProgram(const TProgramStart& start, DWORD* error) {
    return start.via == TProgramStart::Via::Shell ? ShellStart(start, error)
                                                  : ProcessStart(start, error);
}

int32_t AwaitProcess(const TProcessHandle& process, bool wait, TGiveUp giveUp) {
    if (!process) return kLaunchFailed;
    // A giveUp that answers true leaves the process running; the exit code read below is then most
    // likely kStillActive.
    if (wait)
        while (WaitForSingleObject(process.get(), 1000) == WAIT_TIMEOUT)
            if (giveUp()) break;
    DWORD code = 0;
    // Without wait this reads the state at that moment, which is kStillActive (259) while the
    // program still runs.
    if (!GetExitCodeProcess(process.get(), &code)) return kLaunchFailed;
    return static_cast<int32_t>(code);
}

int32_t LaunchProgram(const TProgramStart& start, TGiveUp giveUp, DWORD* error) {
    return AwaitProcess(StartProgram(start, error), start.wait, giveUp);
}

}  // namespace qv::win
