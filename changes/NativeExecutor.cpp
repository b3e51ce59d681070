#include "NativeExecutor.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "Bitness.h"
#include "EngineMessages.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "NativeSystem.h"
#include "QuestionBox.h"
#include "RunHost.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "Wow64.h"

namespace qv {

using namespace native;

namespace {

constexpr const char* kErrorOrigin = "Native Error Processor";
constexpr const char* kOverwriteOrigin = "Native Overwrite Processor";
const std::string kTen = "          ";
const std::string kEight = "        ";
constexpr int kAutomaticRetries = 10;
constexpr DWORD kRetryPauseMs = 100;

const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};

std::vector<BYTE> HexBytes(const std::string& text) {
    std::vector<BYTE> bytes;
    int high = -1;
    for (char ch : text) {
        int v = -1;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        if (v < 0) continue;  // separators (blanks, commas) between the bytes
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<BYTE>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

LONG WriteValue(HKEY key, const std::string& name, const std::string& data,
                const std::string& type) {
    auto str = [&](DWORD kind, const std::string& s) {
        return RegSetValueExA(key, name.c_str(), 0, kind, reinterpret_cast<const BYTE*>(s.c_str()),
                              static_cast<DWORD>(s.size() + 1));
    };
    if (type == "STRING") return str(REG_SZ, data);
    if (type == "EXPANDSTRING") return str(REG_EXPAND_SZ, data);
    if (type == "INTEGER") {
        const std::optional<int64_t> n = ParseInt64(data);
        if (!n) return 1700;  // not a number
        const DWORD dw = static_cast<DWORD>(*n);
        return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw),
                              sizeof dw);
    }
    if (type == "BINARY") {
        const std::vector<BYTE> bytes = HexBytes(data);
        return RegSetValueExA(key, name.c_str(), 0, REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size()));
    }
    if (type == "APPEND" || type == "PREPEND") {
        std::string multi = data + '\0';
        DWORD kind = 0, size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &kind, nullptr, &size) == ERROR_SUCCESS &&
            kind == REG_MULTI_SZ && size > 0) {
            std::string old(size, '\0');
            RegQueryValueExA(key, name.c_str(), nullptr, &kind, reinterpret_cast<BYTE*>(old.data()),
                             &size);
            old.resize(size);
            if (!old.empty() && old.back() == '\0') old.pop_back();  // one trailing NUL
            while (!old.empty() && old.back() == '\0') old.pop_back();
            multi = type == "APPEND" ? old + '\0' + data + '\0' : data + '\0' + old + '\0';
        }
        multi += '\0';
        return RegSetValueExA(key, name.c_str(), 0, REG_MULTI_SZ,
                              reinterpret_cast<const BYTE*>(multi.data()),
                              static_cast<DWORD>(multi.size()));
    }
    return ERROR_INVALID_PARAMETER;  // a type word this engine does not know
}

struct TVersion {
    bool present = false;
    WORD part[4] = {};
    std::string Text() const {
        if (!present) return EngineMessage(kMsgNoVersion);
        return std::to_string(part[0]) + "." + std::to_string(part[1]) + "." +
               std::to_string(part[2]) + "." + std::to_string(part[3]);
    }
};

// version.dll is bound at first use from the system folder, never from beside the setup.
struct TVersionApi {
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    SizeFn size = nullptr;
    InfoFn info = nullptr;
    QueryFn query = nullptr;
};

const TVersionApi& VersionApi() {
    static const TVersionApi api = [] {
        TVersionApi a;
        if (HMODULE m = LoadSystemLibrary("version.dll")) {
            a.size = Bound<TVersionApi::SizeFn>(m, "GetFileVersionInfoSizeW");
            a.info = Bound<TVersionApi::InfoFn>(m, "GetFileVersionInfoW");
            a.query = Bound<TVersionApi::QueryFn>(m, "VerQueryValueW");
        }
        return a;
    }();
    return api;
}

TVersion FileVersion(const std::string& path) {
    TVersion v;
    const TVersionApi& api = VersionApi();
    if (!api.size || !api.info || !api.query) return v;
    const std::wstring wide = WidePath(path);
    DWORD handle = 0;
    const DWORD size = api.size(wide.c_str(), &handle);
    if (!size) return v;
    std::vector<BYTE> data(size);
    if (!api.info(wide.c_str(), 0, size, data.data())) return v;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!api.query(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) return v;
    v.present = true;
    v.part[0] = HIWORD(info->dwFileVersionMS);
    v.part[1] = LOWORD(info->dwFileVersionMS);
    v.part[2] = HIWORD(info->dwFileVersionLS);
    v.part[3] = LOWORD(info->dwFileVersionLS);
    return v;
}

bool FileTime(const std::string& path, FILETIME& time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

std::string FileDateText(const std::string& path) {
    FILETIME ft, local;
    SYSTEMTIME st;
    if (!FileTime(path, ft) || !FileTimeToLocalFileTime(&ft, &local) ||
        !FileTimeToSystemTime(&local, &st))
        return EngineMessage(kMsgUnknownDate);
    return DigitsText(st.wYear, 10, 4) + "-" + DigitsText(st.wMonth, 10, 2) + "-" +
           DigitsText(st.wDay, 10, 2) + " " + DigitsText(st.wHour, 10, 2) + ":" +
           DigitsText(st.wMinute, 10, 2) + ":" + DigitsText(st.wSecond, 10, 2);
}

// The source is newer: by version when both have one, else by date when neither has.
bool SourceIsNewer(const std::string& source, const std::string& target) {
    const TVersion s = FileVersion(source), t = FileVersion(target);
    if (s.present && t.present)
        return std::lexicographical_compare(t.part, t.part + 4, s.part, s.part + 4);
    if (s.present || t.present) return false;
    FILETIME fs, ft;
    if (!FileTime(source, fs) || !FileTime(target, ft)) return false;
    return CompareFileTime(&fs, &ft) > 0;
}

// Stops a move that copies across volumes when the run is cancelled.
DWORD CALLBACK MoveProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                            DWORD, HANDLE, HANDLE, LPVOID terminate) {
    return static_cast<std::atomic<bool>*>(terminate)->load() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

}  // namespace

TNativeState& NativeState() {
    static TNativeState state;
    return state;
}

void TNativeExecutor::Log(std::string_view line) {
    c_.host.Log(line);
}

void TNativeExecutor::Detail(std::string_view text) {
    Log(kEight + "< " + std::string(text) + " >");
}

bool TNativeExecutor::Publish(std::string_view text, uint64_t bytes) {
    ScriptVariables& vars = c_.vars;
    uint64_t position = std::strtoull(vars.GetVariable("NATIVE_PROGRESS").c_str(), nullptr, 10);
    if (!nested_) {
        position += bytes;
        vars.SetVariable("NATIVE_PROGRESS", std::to_string(position), "Native Engine");
    }
    if (text != "$IGNORE$") vars.SetVariable("ZEPH_thProgressText", text, "Native Engine");
    vars.SetVariable("ZEPH_thMax", std::to_string(c_.range), "Native Engine");
    vars.SetVariable("ZEPH_thMin", "0", "Native Engine");
    const uint64_t shown = std::min(position, c_.range);
    vars.SetVariable("ZEPH_thProgress", std::to_string(c_.backwards ? c_.range - shown : shown),
                     "Native Engine");
    return !c_.terminate.load();
}

static_assert(kAnswerCancel == IDCANCEL && kAnswerYes == IDYES && kAnswerNo == IDNO);

int ShowNativeQuestion(const TNativeQuestion& question, const ScriptVariables& vars) {
    return win::QuestionBox(DialogWindow(vars), question.text, question.caption,
                            question.error ? IDI_ERROR : IDI_QUESTION,
                            {{kAnswerYes, EngineMessage(kMsgYes)},
                             {kAnswerNo, EngineMessage(kMsgNo)},
                             {kAnswerYesToAll, "Yes to &All"},
                             {kAnswerNoToAll, "N&o to All"},
                             {kAnswerCancel, EngineMessage(kMsgCancel)}});
}

bool TNativeExecutor::PublishWeight(std::string_view text, std::string_view action) {
    return Publish(text,
                   c_.delayedRun ? QueuedActionWeight(action) : ImmediateActionWeight(action));
}

int TNativeExecutor::Ask(const TNativeQuestion& question) {
    if (c_.ask) return c_.ask(question);
    return ShowNativeQuestion(question, c_.vars);
}

bool TNativeExecutor::ErrorPrompt(const std::string& message, int attempt) {
    Log(kEight + "<NATIVE ERROR>");
    Log(kTen + "< " + OneLine(message) + " >");
    Log(kEight + "</NATIVE ERROR>");
    ScriptVariables& vars = c_.vars;
    std::string mode = AsciiUpperCase(vars.GetVariable("NATIVE_ERROR"));
    if (mode == "RETRY") {
        // Retrying a change that keeps failing would never end: after
        // kAutomaticRetries tries, a short pause before each, the change is
        // handled as without "RETRY": the user is asked, a silent run skips.
        if (attempt <= kAutomaticRetries) {
            Sleep(kRetryPauseMs);
            return !c_.terminate.load();
        }
        Log(kTen + "< Retried " + std::to_string(kAutomaticRetries) + " times >");
        mode = "PROMPT";
    }
    if (mode == "IGNORE") return false;
    auto abort = [&] {
        vars.SetVariable("ZEPH_IsCancelled", "TRUE", kErrorOrigin);
        aborted_ = true;
        return false;
    };
    if (mode == "ABORT") return abort();
    if (vars.Silent()) return false;  // a silent run skips
    const int answer =
        Ask({message + "\r\r" + EngineMessage(kMsgTryAgain), EngineMessage(kMsgError), true});
    if (answer == kAnswerYesToAll) vars.SetVariable("NATIVE_ERROR", "RETRY", kErrorOrigin);
    if (answer == kAnswerNoToAll) vars.SetVariable("NATIVE_ERROR", "IGNORE", kErrorOrigin);
    if (answer == kAnswerYes || answer == kAnswerYesToAll) return true;
    if (answer == kAnswerNo || answer == kAnswerNoToAll) return false;
    return abort();
}

TNativeExecutor::Outcome TNativeExecutor::Retry(const std::string& item,
                                                const std::function<unsigned long()>& change) {
    for (int attempt = 1;; ++attempt) {
        const DWORD code = change();
        if (code == 0) return Outcome::Done;
        if (!ErrorPrompt(SystemErrorText(code) + "\r\r" + item, attempt)) {
            return aborted_ ? Outcome::Aborted : Outcome::Skipped;
        }
    }
}

TNativeExecutor::Overwrite TNativeExecutor::OverwriteDecision(const std::string& source,
                                                              const std::string& target) {
    if (!Exists(target)) return Overwrite::Copy;
    ScriptVariables& vars = c_.vars;
    const std::string mode = AsciiUpperCase(vars.GetVariable("NATIVE_OVERWRITE"));
    const bool older = SameTextAscii(vars.GetVariable("NATIVE_OVERWRITE_OLDER"), "TRUE");
    if (mode == "NEVER") return Overwrite::Keep;
    if (older && mode == "ALWAYS") return Overwrite::Copy;
    const bool newer = SourceIsNewer(source, target);
    if (newer && mode == "ALWAYS") return Overwrite::Copy;
    if (!newer && !older) return Overwrite::Keep;
    // Left open for silent runs: the box's default button, Yes (copy).
    if (vars.Silent()) return Overwrite::Copy;
    const std::string text = target + "\r\r" + EngineMessage(kMsgOldFileVersion) +
                             FileVersion(target).Text() + "\r" + EngineMessage(kMsgOldFileDate) +
                             FileDateText(target) + "\r\r" + EngineMessage(kMsgNewFileVersion) +
                             FileVersion(source).Text() + "\r" + EngineMessage(kMsgNewFileDate) +
                             FileDateText(source) + "\r\r" + EngineMessage(kMsgOverwriteQuestion);
    const int answer = Ask({text, EngineMessage(kMsgOverwrite)});
    if (answer == kAnswerYesToAll) vars.SetVariable("NATIVE_OVERWRITE", "ALWAYS", kOverwriteOrigin);
    if (answer == kAnswerNoToAll) vars.SetVariable("NATIVE_OVERWRITE", "NEVER", kOverwriteOrigin);
    if (answer == kAnswerYes || answer == kAnswerYesToAll) return Overwrite::Copy;
    if (answer == kAnswerNo || answer == kAnswerNoToAll) return Overwrite::Keep;
    vars.SetVariable("ZEPH_IsCancelled", "TRUE", kErrorOrigin);
    aborted_ = true;
    return Overwrite::Abort;
}

bool TNativeExecutor::Execute(std::string_view action, const std::vector<std::string>& record,
                              bool nested) {
    const bool outerNested = nested_;
    nested_ = nested || outerNested;
    Log(kEight + "<" + std::string(action) + ">");
    bool ok = true;
    auto has = [&](size_t n) { return record.size() >= n; };
    if (action == "Write Registry" && has(6))
        ok = WriteRegistry(record);
    else if (action == "Install Files" && has(10))
        ok = InstallFiles(record);
    else if (action == "Create Folder" && has(1))
        ok = CreateFolder(record);
    else if (action == "Edit INI File" && has(5))
        ok = EditIniFile(record);
    else if (action == "Set Environment" && has(6))
        ok = SetEnvironment(record);
    else if (action == "Create Shortcut" && has(9))
        ok = CreateShortcut(record);
    else if (action == "Delete Files" && has(2))
        ok = DeleteFiles(record);
    else if (action == "Create File Type" && has(7))
        ok = CreateFileType(record);
    else if (action == "Install Service" && has(14))
        ok = InstallService(record);
    else if (action == "Control Service" && has(4))
        ok = ControlService(record);
    else if (action == "Install ODBC Driver" && has(4))
        ok = InstallOdbcDriver(record);
    else if (action == "Create ODBC DSN" && has(4))
        ok = CreateOdbcDsn(record);
    else if (action == "Install Assembly" && has(3))
        ok = InstallAssembly(record);
    else if (action == "Copy/Move Local Files" && has(6))
        ok = CopyMoveLocalFiles(record);
    nested_ = outerNested;
    if (!ok || aborted_ || c_.terminate.load()) return false;
    Log(kEight + "</" + std::string(action) + ">");
    return true;
}

bool TNativeExecutor::WriteRegistry(const std::vector<std::string>& r) {
    const bool permanent = r[0] == "TRUE";
    const std::string &key = r[2], &name = r[3], &data = r[4], &type = r[5];
    const int root = r[1].size() == 1 && r[1][0] >= '0' && r[1][0] <= '3' ? r[1][0] - '0' : -1;
    const std::string rootName = root >= 0 ? kRootNames[root] : "root " + r[1];
    const std::string item = rootName + "\\" + key + "\\" + name + "\\" + data;
    if (!PublishWeight(item, "Write Registry")) return false;
    TRedirectionScope redirection;
    win::TRegistryViewScope view;
    bool collected = false;
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        if (collected) NativeLog().DropLast();
        collected = false;
        // A root digit or type word this engine does not know is a failed change.
        if (root < 0) return ERROR_INVALID_PARAMETER;
        if (!permanent) {
            NativeLog().Collect(DeleteRegistryEntry(RootHandleValue(kRoots[root]), key, name,
                                                    MissingKeys(kRoots[root], key), BitnessMode()));
            collected = true;
        }
        HKEY opened = nullptr;
        LONG rc =
            RegCreateKeyExA(kRoots[root], key.c_str(), 0, nullptr, 0,
                            KEY_READ | KEY_WRITE | win::RegistryView(), nullptr, &opened, nullptr);
        if (rc == ERROR_SUCCESS) {
            rc = WriteValue(opened, name, data, type);
            RegCloseKey(opened);
        }
        return static_cast<DWORD>(rc);
    });
    if (outcome != Outcome::Done) {
        if (collected) NativeLog().DropLast();
        return outcome != Outcome::Aborted;
    }
    Detail(item);
    return true;
}

bool TNativeExecutor::CopyCall(const std::string& source, const std::string& destination,
                               CopyKind kind, bool onlyNew) {
    const std::string backup = c_.vars.GetVariable("NATIVE_PROGRESS");
    // The payload commands' copies always count their bytes (the scale of an
    // action run at once includes them); local copies only in the delayed queue,
    // where their bytes are their weight.
    const bool countBytes = c_.delayedRun || kind == CopyKind::Install;
    const std::wstring from = WidePath(source), to = WidePath(destination);
    bool done;
    if (kind == CopyKind::LocalMove) {
        // A move within a volume is a rename; across volumes the system copies.
        done = MoveFileWithProgressW(from.c_str(), to.c_str(), MoveProgress, &c_.terminate,
                                     MOVEFILE_COPY_ALLOWED);  // never replaces
        if (done && countBytes) {
            WIN32_FILE_ATTRIBUTE_DATA moved;
            if (GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &moved))
                Publish("$IGNORE$", (uint64_t{moved.nFileSizeHigh} << 32) | moved.nFileSizeLow);
        }
    } else {
        done = win::CopyFileData(from, to, onlyNew, [&](uint64_t bytes) {
            return (!countBytes || Publish("$IGNORE$", bytes)) && !c_.terminate.load();
        });
    }
    if (!done) {
        const DWORD error = GetLastError();
        c_.vars.SetVariable("NATIVE_PROGRESS", backup, "Native Engine");
        SetLastError(error);
        return false;
    }
    return true;
}

bool TNativeExecutor::EnsureFolder(const std::string& folder) {
    // The folder of the last file is known to exist: files come folder by folder.
    if (folder.empty() || folder == knownFolder_) return true;
    if (!IsFolder(folder) && !Execute("Create Folder", {folder}, true)) return false;
    if (IsFolder(folder)) knownFolder_ = folder;
    return true;
}

bool TNativeExecutor::CreateFolder(const std::vector<std::string>& r) {
    std::string folder = r[0];
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    if (!PublishWeight(folder, "Create Folder")) return false;
    TRedirectionScope redirection;
    std::vector<std::string> missing;
    for (std::string f = folder; !f.empty() && !Exists(f); f = ParentFolder(f))
        missing.push_back(f);
    if (missing.empty()) {
        if (IsFolder(folder)) return true;  // an existing folder: nothing to undo
        // A file in the way of the folder (or of one of its parents).
        return Retry(folder, [] { return DWORD{ERROR_DIRECTORY}; }) != Outcome::Aborted;
    }
    NativeLog().Collect(DeleteFolderEntry(missing, BitnessMode()));
    const Outcome outcome = Retry(folder, [&]() -> DWORD {
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (!CreateDirectoryW(WidePath(*it).c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                return GetLastError();
        return 0;
    });
    if (outcome != Outcome::Done) {
        NativeLog().DropLast();
        return outcome != Outcome::Aborted;
    }
    Detail(folder);
    return true;
}

bool TNativeExecutor::ManifestEntryContained(const TManifestFile& file) {
    if (IsContainedRelativePath(file.source, false) && IsContainedRelativePath(file.target, true))
        return true;
    // A manifest entry that leaves its folders is never followed.
    ErrorPrompt("The file list names a path outside its folder\r\r" + file.source + " -> " +
                file.target);
    return false;
}

TNativeExecutor::Outcome TNativeExecutor::CopyOneFile(const std::string& source,
                                                      const std::string& target, bool logDelete,
                                                      CopyKind kind) {
    replacedAtRestart_ = false;
    const bool local = kind != CopyKind::Install;
    // Most targets are new: one copy that refuses to replace anything, with no
    // existence check before it (under Wine each costs a server round trip). A
    // target that is there, or any failure, takes the full way below.
    if (!EnsureFolder(ParentFolder(target))) return Outcome::Aborted;
    if (logDelete)
        NativeLog().Collect(SingleFieldEntry(undo::kDeleteFile, target, 1024, BitnessMode()));
    if (CopyCall(source, target, kind, true)) {
        Detail(local ? source + " -> " + target : target);
        return Outcome::Done;
    }
    const DWORD first = GetLastError();
    if (logDelete) NativeLog().DropLast();
    // The copy removed what it had created itself; a target that was there
    // before stays as it is.
    if (c_.terminate.load()) {
        aborted_ = true;
        return Outcome::Aborted;
    }
    if (first != ERROR_FILE_EXISTS && first != ERROR_ALREADY_EXISTS) {
        const Outcome readable = SourceReadable(source);
        if (readable != Outcome::Done) return readable;
    }
    const Overwrite decision = OverwriteDecision(source, target);
    if (decision == Overwrite::Abort) return Outcome::Aborted;
    if (decision == Overwrite::Keep) return Outcome::Skipped;
    std::string destination = target;
    if (Exists(target)) {
        NativeLog().Replacing(target);
        if (InUse(target)) {
            // Moved aside and deleted at the next restart, or replaced then.
            bool moved = false;
            for (int n = 0; n < 1000 && !moved; ++n) {
                const std::string aside = target + "." + std::to_string(n);
                if (Exists(aside)) continue;
                moved = MoveFileW(WidePath(target).c_str(), WidePath(aside).c_str());
                if (moved)
                    MoveFileExW(WidePath(aside).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
                else
                    break;
            }
            if (!moved) {
                const std::string cache = WithBackslash(c_.vars.GetVariable("ENGINECACHE"));
                for (int n = 0;; ++n) {
                    destination = cache + "move." + std::to_string(n);
                    if (!Exists(destination)) break;
                }
                NativeState().rebootNeeded = true;
                replacedAtRestart_ = true;
            }
        } else {
            SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(WidePath(target).c_str());
        }
    }
    if (!EnsureFolder(ParentFolder(destination))) return Outcome::Aborted;
    if (logDelete)
        NativeLog().Collect(SingleFieldEntry(undo::kDeleteFile, target, 1024, BitnessMode()));
    const std::string item = local ? source + "\r->\r" + target : target;
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        if (CopyCall(source, destination, kind, false)) return 0;
        const DWORD error = GetLastError();
        if (c_.terminate.load()) {
            aborted_ = true;
            return 0;
        }
        return Exists(destination) && !IsFolder(destination) ? 0 : error;
    });
    if (aborted_) {
        if (logDelete) NativeLog().DropLast();
        return Outcome::Aborted;
    }
    if (outcome != Outcome::Done) {
        if (logDelete) NativeLog().DropLast();
        return outcome;
    }
    if (destination != target) {
        MoveFileExW(WidePath(destination).c_str(), WidePath(target).c_str(),
                    MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
    }
    Detail(local ? source + " -> " + target : target);
    return Outcome::Done;
}

// Nothing of an existing target is touched before its source can be read: a
// run without its sources leaves the installed file as it is. A silent run
// that would skip the file (unless NATIVE_ERROR is "IGNORE") stops instead: a
// file it cannot install is a failed run, never a quiet success.
TNativeExecutor::Outcome TNativeExecutor::SourceReadable(const std::string& source) {
    const Outcome outcome = Retry(source, [&]() -> DWORD {
        const HANDLE h = CreateFileW(WidePath(source).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(h);
        return 0;
    });
    if (outcome != Outcome::Skipped || !c_.vars.Silent() ||
        SameTextAscii(c_.vars.GetVariable("NATIVE_ERROR"), "IGNORE"))
        return outcome;
    c_.vars.SetVariable("ZEPH_IsCancelled", "TRUE", kErrorOrigin);
    aborted_ = true;
    return Outcome::Aborted;
}

bool TNativeExecutor::InstallFiles(const std::vector<std::string>& r) {
    const std::string& header = r[0];
    const std::string folder = WithBackslash(r[1]);
    const bool readOnly = r[2] == "TRUE", hidden = r[3] == "TRUE", system = r[4] == "TRUE";
    const bool stopOnFailure = r[5] == "TRUE", selfRegister = r[6] == "TRUE";
    const bool shared = r[7] == "TRUE", permanent = r[8] == "TRUE", onlyIfAbsent = r[9] == "TRUE";
    TRedirectionScope redirection;
    DWORD attributes = (readOnly ? FILE_ATTRIBUTE_READONLY : 0) |
                       (hidden ? FILE_ATTRIBUTE_HIDDEN : 0) | (system ? FILE_ATTRIBUTE_SYSTEM : 0);
    const std::string dataDir = WithBackslash(c_.vars.GetVariable("DATADIR"));
    const std::vector<TManifestFile> group = FindFileGroup(c_.image.NativeFileManifest, header);
    auto targetOf = [&](const TManifestFile& file) {
        return folder + (file.target.empty() ? "" : WithBackslash(file.target)) +
               FileNameOf(file.source);
    };
    // What the group may create goes into the write-ahead record at once.
    std::vector<std::string> targets;
    for (const TManifestFile& file : group)
        if (IsContainedRelativePath(file.source, false) &&
            IsContainedRelativePath(file.target, true))
            targets.push_back(targetOf(file));
    NativeLog().Intend(targets, !permanent && !shared);
    for (const TManifestFile& file : group) {
        const std::string target = targetOf(file);
        if (!ManifestEntryContained(file)) {
            if (aborted_ || stopOnFailure) return false;
            continue;
        }
        const std::string source = dataDir + file.source;
        if (!Publish(target, 0)) return false;
        if (onlyIfAbsent && Exists(target)) continue;
        const bool existed = shared && Exists(target);
        const Outcome outcome = CopyOneFile(source, target, !permanent && !shared);
        if (outcome == Outcome::Aborted) return false;
        if (outcome == Outcome::Skipped) {
            if (stopOnFailure && !Exists(target)) return false;
            continue;
        }
        if (selfRegister) {
            const Outcome registered = SelfRegister(target, replacedAtRestart_);
            if (registered == Outcome::Aborted) return false;
            if (registered == Outcome::Done && !permanent && !shared)
                NativeLog().Collect(
                    SingleFieldEntry(undo::kUnregisterFile, target, 102400, BitnessMode()));
            Log(kTen + "< regsvr32 " + target + " >");
        }
        if (shared) {
            const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
            const std::string item = "HKEY_LOCAL_MACHINE\\" + key + "\\" + target;
            const Outcome counted = Retry(item, [&]() -> DWORD {
                win::TRegistryViewScope view;
                HKEY k = nullptr;
                LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                          KEY_READ | KEY_WRITE | win::RegistryView(), nullptr, &k,
                                          nullptr);
                if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
                DWORD count = 0, size = sizeof count, kind = 0;
                if (RegQueryValueExA(k, target.c_str(), nullptr, &kind,
                                     reinterpret_cast<BYTE*>(&count), &size) == ERROR_SUCCESS &&
                    kind == REG_DWORD)
                    count += 1;
                else
                    count = existed ? 2 : 1;
                rc = RegSetValueExA(k, target.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&count), sizeof count);
                RegCloseKey(k);
                return static_cast<DWORD>(rc);
            });
            if (counted == Outcome::Aborted) return false;
            if (counted == Outcome::Done) {
                if (!permanent)
                    NativeLog().Collect(
                        selfRegister
                            ? SingleFieldEntry(undo::kUnshareSelfRegistering, target, 102912,
                                               BitnessMode())
                            : SingleFieldEntry(undo::kUnshareFile, target, 512, BitnessMode()));
                Log(kTen + "< share " + target + " >");
                Publish(item, 0);
            }
        }
        if (attributes) {
            const Outcome set = Retry(target, [&]() -> DWORD {
                return SetFileAttributesW(WidePath(target).c_str(), attributes) ? 0
                                                                                : GetLastError();
            });
            if (set == Outcome::Aborted) return false;
            Log(kTen + "< attributes " + target + " >");
        }
        Log(kEight + "< " + target + " >");
    }
    return true;
}

bool TNativeExecutor::EditIniFile(const std::vector<std::string>& r) {
    const std::string &file = r[0], &section = r[1], &key = r[2], &value = r[3], &op = r[4];
    const std::string item = file + ": [" + section + "] " + key + "=" + value;
    if (!PublishWeight(item, "Edit INI File")) return false;
    TRedirectionScope redirection;
    char buffer[32768];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof buffer, file.c_str());
    const std::string old = buffer;
    if (op == "1" && !old.empty()) return true;
    const bool collect = op != "2" && op != "4";
    std::optional<std::string> next;  // nullopt: delete the key
    if (op == "2") {
        next.reset();
    } else if (op == "3") {
        next = old.empty() ? value : value + ", " + old;
    } else if (op == "4") {
        std::string rest;
        const TListRemoval removal = RemoveFromCommaList(old, value, rest);
        if (removal == TListRemoval::Absent) return true;  // not in the list
        if (removal == TListRemoval::Rest) next = rest;
    } else {
        next = value;
    }
    if (!EnsureFolder(ParentFolder(file))) return false;
    if (collect) {
        const std::string listValue = op == "3" ? value : std::string();
        NativeLog().Collect(SingleFieldEntry(undo::kRemoveIniEntry,
                                             JoinCommaText({file, section, key, listValue}), 10240,
                                             BitnessMode()));
    }
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        const BOOL ok = WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                                   next ? next->c_str() : nullptr, file.c_str());
        return ok ? 0 : GetLastError();
    });
    if (outcome != Outcome::Done) {
        if (collect) NativeLog().DropLast();
        return outcome != Outcome::Aborted;
    }
    Detail(item);
    return true;
}

bool TNativeExecutor::SetEnvironment(const std::vector<std::string>& r) {
    const std::string &name = r[0], &value = r[1], &op = r[2], &combination = r[3];
    const bool undoWanted = r[4] == "TRUE", systemWide = r[5] == "TRUE";
    const std::string item = name + "=" + value;
    if (!PublishWeight(item, "Set Environment")) return false;
    HKEY root = systemWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::string key = systemWide
                                ? "System\\CurrentControlSet\\Control\\Session Manager\\Environment"
                                : "Environment";
    TRedirectionScope redirection;
    win::TRegistryViewScope view;
    bool collected = false;
    bool changed = false;
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        HKEY k = nullptr;
        LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0,
                                  KEY_READ | KEY_WRITE | win::RegistryView(), nullptr, &k, nullptr);
        if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
        DWORD kind = 0, size = 0;
        const bool exists =
            RegQueryValueExA(k, name.c_str(), nullptr, &kind, nullptr, &size) == ERROR_SUCCESS;
        std::string old;
        if (exists && size) {
            old.resize(size);
            RegQueryValueExA(k, name.c_str(), nullptr, &kind, reinterpret_cast<BYTE*>(old.data()),
                             &size);
            old.resize(strnlen(old.c_str(), old.size()));
        }
        if (op == "2") {
            rc = exists ? RegDeleteValueA(k, name.c_str()) : ERROR_SUCCESS;
            changed = exists;
        } else if (op == "1" && exists) {
            rc = ERROR_SUCCESS;
        } else {
            const bool replace = combination == "2" || !exists;
            const std::string next = replace              ? value
                                     : combination == "0" ? value + old
                                                          : old + value;
            const DWORD type = exists && kind == REG_EXPAND_SZ        ? REG_EXPAND_SZ
                               : value.find('%') != std::string::npos ? REG_EXPAND_SZ
                                                                      : REG_SZ;
            if (undoWanted && !collected) {
                NativeLog().Collect(SingleFieldEntry(
                    undo::kDeleteEnvironment,
                    JoinCommaText({std::to_string(RootHandleValue(root)), key, name, value,
                                   type == REG_EXPAND_SZ ? "2" : "1", BoolToText(replace)}),
                    1024, BitnessMode()));
                collected = true;
            }
            rc = RegSetValueExA(k, name.c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(next.c_str()),
                                static_cast<DWORD>(next.size() + 1));
            changed = true;
        }
        RegCloseKey(k);
        return static_cast<DWORD>(rc);
    });
    if (outcome != Outcome::Done) {
        if (collected) NativeLog().DropLast();
        return outcome != Outcome::Aborted;
    }
    if (changed)
        SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                            reinterpret_cast<LPARAM>("Environment"), SMTO_ABORTIFHUNG, 5000,
                            nullptr);
    Detail(item);
    return true;
}

bool TNativeExecutor::CreateShortcut(const std::vector<std::string>& r) {
    const std::string link = WithBackslash(r[2]) + r[0] + ".lnk";
    if (!PublishWeight(link, "Create Shortcut")) return false;
    TRedirectionScope redirection;
    if (!EnsureFolder(r[2])) return false;
    NativeLog().Collect(SingleFieldEntry(undo::kDeleteFile, link, 1024, BitnessMode()));
    std::string failure;
    const Outcome outcome = Retry(link, [&]() -> DWORD {
        IShellLinkA* shell = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkA, reinterpret_cast<void**>(&shell));
        if (FAILED(hr)) return ERROR_CANNOT_MAKE;
        shell->SetPath(r[3].c_str());
        shell->SetWorkingDirectory(r[5].c_str());
        shell->SetArguments(r[4].c_str());
        shell->SetDescription(r[1].c_str());
        shell->SetShowCmd(r[8] == "1"   ? SW_SHOWMAXIMIZED
                          : r[8] == "2" ? SW_SHOWMINNOACTIVE
                                        : SW_SHOWNORMAL);
        if (!r[6].empty()) shell->SetIconLocation(r[6].c_str(), std::atoi(r[7].c_str()));
        IPersistFile* file = nullptr;
        hr = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(hr)) {
            hr = file->Save(WidePath(link).c_str(), TRUE);
            file->Release();
        }
        shell->Release();
        return SUCCEEDED(hr) ? 0 : ERROR_CANNOT_MAKE;
    });
    if (outcome != Outcome::Done) {
        NativeLog().DropLast();
        return outcome != Outcome::Aborted;
    }
    Detail(link);
    return true;
}

bool TNativeExecutor::DeleteFiles(const std::vector<std::string>& r) {
    const std::string folder = WithBackslash(r[0]);
    const std::string pattern = folder + r[1];
    if (!PublishWeight(pattern, "Delete Files")) return false;
    TRedirectionScope redirection;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(WidePath(pattern).c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring path = WidePath(folder) + found.cFileName;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());  // errors are ignored
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    Detail(pattern);
    return true;
}

bool TNativeExecutor::CreateFileType(const std::vector<std::string>& r) {
    const std::string &name = r[0], &program = r[1], &description = r[2], &icon = r[3],
                      &iconIndex = r[4];
    const std::string item = name + ": " + description + "/" + program;
    if (!PublishWeight(item, "Create File Type")) return false;
    auto write = [&](const std::string& key, const std::string& data) {
        return Execute("Write Registry", {"FALSE", "0", key, "", data, "STRING"}, true);
    };
    if (!write(name, description)) return false;
    if (!icon.empty() &&
        !write(name + "\\DefaultIcon", icon + (iconIndex.empty() ? "" : "," + iconIndex)))
        return false;
    for (const std::string& ext : SplitCommaText(r[5]))
        if (!ext.empty() && !write(ext, name)) return false;
    for (const std::string& verbText : SplitCommaText(r[6])) {
        const std::vector<std::string> verb = SplitCommaText(verbText);
        if (verb.empty() || verb[0].empty()) continue;
        const std::string base = name + "\\Shell\\" + verb[0];
        const std::string args = verb.size() > 1 ? verb[1] : std::string();
        if (!write(base + "\\Command", "\"" + program + "\"" + (args.empty() ? "" : " " + args)))
            return false;
        if (verb.size() > 2 && !verb[2].empty()) {
            if (!write(base + "\\ddeexec", verb[2])) return false;
            if (verb.size() > 3 && !write(base + "\\ddeexec\\application", verb[3])) return false;
            if (verb.size() > 4 && !write(base + "\\ddeexec\\topic", verb[4])) return false;
        }
    }
    Detail(item);
    return true;
}

void RunNativeAction(TNativeContext& context, std::string_view action,
                     const std::vector<std::string>& record) {
    TNativeState& state = NativeState();
    TNativeExecutor executor(context);
    const std::string saved = BitnessMode();
    try {
        if (action == "DELAYEDINSTALL") {
            context.delayedRun = true;
            executor.Log("      <NATIVE DELAYEDINSTALL>");
            const TSpoolQueue& queue = SpoolQueue();
            context.range = queue.weight;
            state.result = 1;
            for (size_t k = 0; k < queue.Count(); ++k) {
                const TSpoolQueue::Entry entry = queue.At(k);
                SetBitnessMode(entry.bitness);
                if (!executor.Execute(entry.action, SplitCommaText(entry.record))) {
                    state.result = 0;
                    break;
                }
            }
            if (state.result == 1) executor.Log("      </NATIVE DELAYEDINSTALL>");
        } else {
            // Immediate actions run against the script's full scale of native progress.
            context.range =
                static_cast<uint64_t>(std::max<int64_t>(0, context.image.NativeProgressTotal));
            executor.Log("      <NATIVE INSTALL>");
            state.result = executor.Execute(action, record) ? 1 : 0;
            executor.Log("      </NATIVE INSTALL>");
        }
    } catch (const std::exception&) {
        state.result = -1;
        state.errorText = "General setup failure";
    }
    SetBitnessMode(saved);
}

}  // namespace qv
