// The fixture of the native executor tests: a scratch folder with a data
// folder, a silent variable store with the native variables, a log host that
// keeps the engine log lines, and a run of one action.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "NativeExecutor.h"
#include "NativeLog.h"
#include "RunHost.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "VariableManager.h"

namespace qv {

// Stands in for the run host: it keeps each engine log line in order in `lines`, so tests can
// compare exact sequences or count markers. Shown errors are dropped and message pumping does
// nothing. The tick count is always 0.
class LogHost : public TRunHost {
  public:
    std::vector<std::string> lines;
    void Log(std::string_view line) override { lines.emplace_back(line); }
    void ShowError(std::string_view) override {}
    void PumpMessages() override {}
    uint32_t TickCount() override { return 0; }
    // The override is declared [[noreturn]], so it must not return; aborting ends the whole test
    // program at once.
    [[noreturn]] void TerminateProcess(int) override { std::abort(); }
};

// The folder of this test program, where the build put the test service and library.
inline std::string OwnFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p(path);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// A scratch folder of this test program's own (test programs may run side by side).
inline std::string TempFolder() {
    // Takes this program's file name up to its first dot and puts it under the temp folder. For
    // example, "...\qvexec.exe" gives "<temp>qv-qvexec\". Each test program therefore gets its own
    // scratch root.
    char buf[MAX_PATH], self[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, buf);
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string name = self;
    name = name.substr(name.find_last_of('\\') + 1);
    return std::string(buf) + "qv-" + name.substr(0, name.find('.')) + "\\";
}

inline void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
// Sets a file's write time to a day offset from a fixed date.
inline void SetDay(const std::string& path, int day) {
    HANDLE h =
        CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    // Year and month stay fixed and the time is noon; only the day varies, and the day-of-week
    // field is ignored by SystemTimeToFileTime. Tests use days 10, 15 and 20 so that a source can
    // be made older or newer than its target.
    SYSTEMTIME st = {2020, 1, 0, static_cast<WORD>(day), 12, 0, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    // Only the last-write time is set; the creation and access times are left as they are.
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

// Deletes a folder tree depth first with the ANSI API, so paths longer than MAX_PATH are out of
// its reach. A missing folder makes both FindFirstFileA and RemoveDirectoryA fail quietly.
inline void RemoveTree(const std::string& folder) {
    std::string from = folder;
    // Strips a trailing backslash, so that "\\*" and the child paths do not get a doubled
    // separator.
    if (!from.empty() && from.back() == '\\') from.pop_back();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = from + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileA fails on read-only files, and the install tests leave read-only
                // copies behind, so the attribute is cleared first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(from.c_str());
}

class NativeExecutorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears anything a previous run that was cut short left behind, so every test starts from
        // an empty root and data folder.
        RemoveTree(root);
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(data.c_str(), nullptr);
        // In silent mode the executor answers questions itself; the PROMPT cases of the overwrite
        // table rely on this to copy without a callback.
        vars.SetSilent(true);
        for (auto [name, value] : {std::pair{"NATIVE_ERROR", "PROMPT"},
                                   {"NATIVE_OVERWRITE", "PROMPT"},
                                   {"NATIVE_OVERWRITE_OLDER", "FALSE"},
                                   {"NATIVE_PROGRESS", "0"},
                                   {"ZEPH_IsCancelled", "FALSE"}})
            vars.SetVariable(name, value, "Test");
        vars.SetVariable("DATADIR", data, "Test");
        vars.SetVariable("ENGINECACHE", root, "Test");
        // The log and state are reached through accessors that return references, so they outlive
        // one test; resetting them keeps undo entries and flags from leaking between tests.
        NativeLog() = TNativeLog();
        NativeState() = TNativeState();
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QvNativeExec");
    }
    void TearDown() override {
        RemoveTree(root);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QvNativeExec");
    }

    // Builds a fresh context and executor for each call: it is not queued, its progress total is
    // 0, and it uses the given question callback.
    bool Run(std::string_view action, const std::vector<std::string>& record, TAskUser ask = {}) {
        TNativeContext context{vars, image, host, terminate, false, 0, std::move(ask)};
        TNativeExecutor executor(context);
        return executor.Execute(action, record);
    }
    std::vector<std::string> Actions() const {
        std::vector<std::string> a;
        for (const auto& e : NativeLog().Pending()) a.push_back(e.action);
        return a;
    }
    // An "Install Files" record for the group "G" into the folder.
    static std::vector<std::string> FilesRecord(const std::string& folder, bool shared = false,
                                                bool readOnly = false, bool onlyIfAbsent = false) {
        // Ten fields. Field 0 is the group, field 1 is the target folder, field 2 is read-only,
        // field 7 is shared and field 9 is only-if-absent; every other field is FALSE.
        return {"G",
                folder,
                readOnly ? "TRUE" : "FALSE",
                "FALSE",
                "FALSE",
                "FALSE",
                "FALSE",
                shared ? "TRUE" : "FALSE",
                "FALSE",
                onlyIfAbsent ? "TRUE" : "FALSE"};
    }
    bool HasLine(const std::string& line) const {
        return std::find(host.lines.begin(), host.lines.end(), line) != host.lines.end();
    }

    // Members are initialized in declaration order, so `root` must stay above `data`, and `store`
    // above `vars`.
    const std::string root = TempFolder();
    const std::string data = root + "data\\";
    TVariableManager store;
    ScriptVariables vars{store};
    TScriptImage image;
    LogHost host;
    std::atomic<bool> terminate{false};
};

}  // namespace qv
