#include "Processes.h"

#include <tlhelp32.h>

#include <algorithm>

#include "DispatchTable.h"
#include "Privileges.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// How long a process has to end after its windows were asked to close (a
// program that saves its state may take a moment), and after it was terminated.
constexpr DWORD kPoliteWait = 3141, kTerminateWait = 3141;

std::string FileNamePart(const char* path) {
    const std::string p(path);
    return p.substr(p.find_last_of("\\/") + 1);
}

std::string WindowText(HWND w, bool className) {
    char text[512] = {};
    if (className)
        GetClassNameA(w, text, sizeof text);
    else
        GetWindowTextA(w, text, sizeof text);
    return text;
}

struct TWindowSearch {
    const std::string& title;
    const std::string& className;
    const std::vector<HWND>& asked;
    HWND found = nullptr;
};

BOOL CALLBACK FindMatchingWindow(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<TWindowSearch*>(param);
    if (std::find(s->asked.begin(), s->asked.end(), w) != s->asked.end()) return TRUE;
    if (!s->className.empty() && WindowText(w, true).find(s->className) == std::string::npos)
        return TRUE;
    if (!s->title.empty() && WindowText(w, false).find(s->title) == std::string::npos) return TRUE;
    s->found = w;
    return FALSE;
}

struct TProcessWindows {
    DWORD pid;
    int asked = 0;
};

BOOL CALLBACK CloseProcessWindow(HWND w, LPARAM param) {
    auto* p = reinterpret_cast<TProcessWindows*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == p->pid && PostMessageA(w, WM_CLOSE, 0, 0)) ++p->asked;
    return TRUE;
}

void TerminateProgramCommand(TScriptRun& run) {
    CloseWindowsLike(run.AsPath(1), run.AsPath(2));
}

void CheckProcessCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(2);
    run.SetResult(result, FindProcesses(run.Expanded(1)).empty() ? "FALSE" : "TRUE");
}

void TerminateProcessCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(2);
    const bool ended = TerminateProcessByName(run.Expanded(1));
    if (!result.empty()) run.SetResult(result, ended ? "TRUE" : "FALSE");
}

}  // namespace

std::vector<DWORD> FindProcesses(const std::string& fileName) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (SameTextAscii(FileNamePart(entry.szExeFile), fileName))
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

bool TerminateProcessByName(const std::string& fileName) {
    const DWORD self = GetCurrentProcessId();
    auto others = [&fileName, self] {
        std::vector<DWORD> pids = FindProcesses(fileName);
        pids.erase(std::remove(pids.begin(), pids.end(), self), pids.end());
        return pids;
    };
    const std::vector<DWORD> running = others();
    if (running.empty()) return true;
    win::EnableOwnPrivilege("SeDebugPrivilege");
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE,
                                 running.front());
    if (!process) return false;
    // First the polite way: the program's windows are asked to close.
    TProcessWindows windows{running.front()};
    EnumWindows(CloseProcessWindow, reinterpret_cast<LPARAM>(&windows));
    if (!windows.asked || WaitForSingleObject(process, kPoliteWait) != WAIT_OBJECT_0) {
        // A process of any bitness, hung or not, ends here without running its own code.
        TerminateProcess(process, 0);
        WaitForSingleObject(process, kTerminateWait);
    }
    CloseHandle(process);
    return others().empty();
}

int CloseWindowsLike(const std::string& title, const std::string& className) {
    if (title.empty() && className.empty()) return 0;
    // A window asked once is not asked again: each pass finds another one.
    std::vector<HWND> asked;
    for (int pass = 0; pass < 10; ++pass) {
        TWindowSearch search{title, className, asked};
        EnumWindows(FindMatchingWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) break;
        PostMessageA(search.found, WM_CANCELMODE, 0, 0);
        PostMessageA(search.found, WM_CLOSE, 0, 0);
        asked.push_back(search.found);
    }
    return static_cast<int>(asked.size());
}

void RegisterProcessCommands(TDispatchTable& table) {
    table.Register("Terminate Program", TerminateProgramCommand);
    table.Register("Check Process", CheckProcessCommand);
    table.Register("Terminate Process", TerminateProcessCommand);
}

}  // namespace qv
