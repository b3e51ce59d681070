/*
 * Finds processes by executable name in a Toolhelp snapshot and ends them, and closes top-level
 * windows by title or class. TerminateProcessByName posts WM_CLOSE to each window of the first
 * matching process and waits for it to exit. It terminates the process if it had no window or did
 * not end, then reports success by counting the matches again. CloseWindowsLike asks one matching
 * window per pass to close, remembering the windows already asked so that each pass finds a new
 * one.
 */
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
    // A bare name works too: npos + 1 wraps to 0 and the whole text is kept.
    return p.substr(p.find_last_of("\\/") + 1);
}

std::string WindowText(HWND w, bool className) {
    char text[512] = {};
    if (className)
        GetClassNameA(w, text, sizeof text);
    else
        GetWindowTextA(w, text, sizeof text);
    // A failed call leaves the zeroed buffer untouched, which gives an empty text.
    return text;
}

constexpr int kPasses = 10;

struct TWindowSearch {
    const std::string& title;
    const std::string& className;
    const HWND* asked;
    int askedCount;
    HWND found = nullptr;
};

BOOL CALLBACK FindMatchingWindow(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<TWindowSearch*>(param);
    // Windows asked in an earlier pass are skipped, so a window that is slow to close is not found
    // again.
    if (std::find(s->asked, s->asked + s->askedCount, w) != s->asked + s->askedCount) return TRUE;
    // Both tests are substring matches, and an empty criterion matches any window.
    if (!s->className.empty() && WindowText(w, true).find(s->className) == std::string::npos)
        return TRUE;
    if (!s->title.empty() && WindowText(w, false).find(s->title) == std::string::npos) return TRUE;
    s->found = w;
    // Returning FALSE stops EnumWindows at the first match.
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
    // Only accepted posts are counted, so asked tells whether waiting for a polite exit makes
    // sense.
    if (owner == p->pid && PostMessageA(w, WM_CLOSE, 0, 0)) ++p->asked;
    return TRUE;
}

void TerminateProgramCommand(TScriptRun& run) {
    CloseWindowsLike(run.AsPath(1), run.AsPath(2));
}

void CheckProcessCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(2);
    run.SetResult(result, CountProcesses(run.Expanded(1)) ? "TRUE" : "FALSE");
}

void TerminateProcessCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(2);
    const bool ended = TerminateProcessByName(run.Expanded(1));
    if (!result.empty()) run.SetResult(result, ended ? "TRUE" : "FALSE");
}

}  // namespace

size_t CountProcesses(const std::string& fileName, DWORD skip, DWORD* first) {
    size_t count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        // The skipped id keeps the engine's own process out of the count. Names are compared with
        // SameTextAscii against the file-name part of the executable path only.
        if (entry.th32ProcessID == skip || !SameTextAscii(FileNamePart(entry.szExeFile), fileName))
            continue;
        // Only the first match's id is written to first.
        if (count++ == 0 && first) *first = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return count;
}

bool TerminateProcessByName(const std::string& fileName) {
    const DWORD self = GetCurrentProcessId();
    DWORD pid = 0;
    // No matching process counts as success.
    if (CountProcesses(fileName, self, &pid) == 0) return true;
    // The debug privilege lets OpenProcess reach processes the account does not own. The result is
    // not checked, so a failure shows up as OpenProcess failing.
    win::EnableOwnPrivilege("SeDebugPrivilege");
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process) return false;
    // First the polite way: the program's windows are asked to close.
    TProcessWindows windows{pid};
    EnumWindows(CloseProcessWindow, reinterpret_cast<LPARAM>(&windows));
    if (!windows.asked || WaitForSingleObject(process, kPoliteWait) != WAIT_OBJECT_0) {
        // A process of any bitness, hung or not, ends here without running its own code.
        TerminateProcess(process, 0);
        WaitForSingleObject(process, kTerminateWait);
    }
    CloseHandle(process);
    // Only the first match was ended, so with two copies running one call returns false.
    return CountProcesses(fileName, self) == 0;
}

int CloseWindowsLike(const std::string& title, const std::string& className) {
    // Two empty criteria would match every window, so nothing is closed.
    if (title.empty() && className.empty()) return 0;
    // A window asked once is not asked again: each pass finds another one.
    HWND asked[kPasses];
    int count = 0;
    // At most kPasses windows are asked per call, and the returned count is how many were.
    while (count < kPasses) {
        TWindowSearch search{title, className, asked, count};
        EnumWindows(FindMatchingWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) break;
        // WM_CANCELMODE first ends any menu or mouse capture that could hold back the close.
        PostMessageA(search.found, WM_CANCELMODE, 0, 0);
        PostMessageA(search.found, WM_CLOSE, 0, 0);
        asked[count++] = search.found;
    }
    return count;
}

void RegisterProcessCommands(TDispatchTable& table) {
    table.Register("Terminate Program", TerminateProgramCommand);
    table.Register("Check Process", CheckProcessCommand);
    table.Register("Terminate Process", TerminateProcessCommand);
}

}  // namespace qv
