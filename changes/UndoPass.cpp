/*
 * Undoes a run's recorded changes. RunUndoPass sets the progress range to the sum of the entry
 * weights and hands the entries to TUndoPass. TUndoPass walks them newest first, logs each one,
 * applies the entry's bitness mode under redirection and registry view scopes, and dispatches on
 * the action name. Each handler reverses one kind of change through the executor's Retry. Handlers
 * count a target that is already gone (file, value, key or service) as done. RunUndoAction runs
 * one pass for ROLLBACK or uninstall, stores the result in NativeState, and turns a std::exception
 * into a failure.
 */
#include "UndoPass.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include <shlobj.h>

#include "AssemblyCache.h"
#include "Bitness.h"
#include "ExternalNames.h"
#include "NativeExecutor.h"
#include "NativeLog.h"
#include "NativeSystem.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "Wow64.h"

namespace qv {

using native::WidePath;

namespace {

// Log indents: eight spaces for an entry's tags and fields, ten for the details of what it
// changed.
const std::string kEight = "        ";
const std::string kTen = "          ";

bool FolderEmpty(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((WidePath(folder) + L"\\*").c_str(), &found);
    // A folder that cannot be listed, a missing one included, counts as empty.
    if (h == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(h, &found));
    FindClose(h);
    return empty;
}

bool KeyIsEmpty(HKEY root, const std::string& key, REGSAM view) {
    HKEY k = nullptr;
    // A key that cannot be opened counts as not empty, so the caller never deletes it.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0, values = 0;
    const LONG rc = RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                     &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

void BroadcastEnvironment() {
    // SMTO_ABORTIFHUNG with a 5000 ms timeout keeps a hung window from holding up the undo.
    SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>("Environment"), SMTO_ABORTIFHUNG, 5000, nullptr);
}

// A service that runs (or is starting) is asked to stop, and its process is
// waited for (at most about 40 s), so that the program file can go right after
// it: the stop request alone returns before the service has stopped.
void StopServiceAndWait(SC_HANDLE service) {
    HANDLE process = nullptr;
    // The loop polls 300 times at 100 ms, about 30 s, and then waits up to 10 s for the process,
    // about 40 s in all. It also ends early when the status query fails.
    for (int tick = 0; tick < 300; ++tick) {
        SERVICE_STATUS_PROCESS now = {};
        DWORD needed = 0;
        if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&now),
                                  sizeof now, &needed) ||
            now.dwCurrentState == SERVICE_STOPPED)
            break;
        // The process is opened once, from the first nonzero process id seen.
        if (!process && now.dwProcessId) process = OpenProcess(SYNCHRONIZE, FALSE, now.dwProcessId);
        // The stop request is sent again on each tick while the service runs or is paused. Pending
        // states are only waited out.
        if (now.dwCurrentState == SERVICE_RUNNING || now.dwCurrentState == SERVICE_PAUSED) {
            SERVICE_STATUS status;
            ControlService(service, SERVICE_CONTROL_STOP, &status);
        }
        Sleep(100);
    }
    // Without a process handle there is nothing to wait for.
    if (!process) return;
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

}  // namespace

// One pass over the entries, with the executor's retry loop, error prompt,
// progress and engine log.
class TUndoPass {
  public:
    TUndoPass(TNativeContext& context, TPassKind kind) : x_(context), kind_(kind) {}

    int Run(const std::vector<TUndoEntry>& entries) {
        // Entries are walked from the newest to the oldest, so later changes are undone first.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const TUndoEntry& entry = *it;
            // next_ is the older neighbour, the entry handled right after this one, or null for
            // the oldest. RestoredNext reads it.
            next_ = std::next(it) != entries.rend() ? &*std::next(it) : nullptr;
            x_.Log(kEight + "<" + entry.action + ">");
            // An entry without a bitness is undone in the 32-bit mode.
            SetBitnessMode(entry.bitness.empty() ? kModeWin32 : entry.bitness);
            const std::vector<std::string> fields = UndoFields(entry.action, entry.data);
            x_.Log(kEight + "< " + JoinCommaText(fields) + " >");
            TNativeExecutor::Outcome outcome;
            {
                TRedirectionScope redirection;
                win::TRegistryViewScope view;
                // The entry's weight is handed to Progress, which uses it once.
                weight_ = entry.weight;
                outcome = Undo(entry.action, fields);
            }
            x_.Log(kEight + "</" + entry.action + ">");
            // Only an abort or a cancelled uninstall stops the pass, with 0. Other failed outcomes
            // go on to the next entry.
            if (outcome == TNativeExecutor::Outcome::Aborted || stopped_) return 0;
        }
        return 1;
    }

  private:
    using Outcome = TNativeExecutor::Outcome;

    // Progress with the entry's weight; an uninstall stops at a cancel.
    void Progress(const std::string& text) {
        // A false from Publish stops an uninstall once the current entry is finished. A rollback
        // ignores it and goes on.
        if (!x_.Publish(text, weight_) && kind_ == TPassKind::Uninstall) stopped_ = true;
        // The weight counts once per entry, even when a handler publishes several items, as
        // Unshare does before Unregister.
        weight_ = 0;
    }
    void Detail(const std::string& text) { x_.Log(kTen + "< " + text + " >"); }

    // Never a path resolved against the current folder: logs and records with
    // one are refused when read, and an entry made in memory is held to it too.
    bool NotAbsolute(const std::string& path) {
        // True means the caller skips the entry and reports it done.
        if (IsAbsoluteWindowsPath(path)) return false;
        Detail("not an absolute path, left alone: " + path);
        return true;
    }

    Outcome Undo(const std::string& action, const std::vector<std::string>& f) {
        // Fields past the end read as empty, so a short entry works on empty text.
        auto field = [&](size_t n) { return n < f.size() ? f[n] : std::string(); };
        if (action == undo::kDeleteRegistry) return DeleteRegistry(f);
        if (action == undo::kDeleteFile) {
            Progress(field(0));
            return DeleteOneFile(field(0));
        }
        if (action == undo::kUnregisterFile) {
            Progress("unregsvr32 " + field(0));
            return Unregister(field(0));
        }
        if (action == undo::kUnshareFile) return Unshare(field(0), false);
        if (action == undo::kUnshareSelfRegistering) return Unshare(field(0), true);
        if (action == undo::kRemoveAssembly) return RemoveAssembly(field(0));
        if (action == undo::kDeleteService) return DeleteService(field(0));
        if (action == undo::kDeleteOdbcDriver)
            return DeleteOdbcDriver(field(0), field(1), field(2));
        if (action == undo::kRemoveOdbcDsn) return RemoveOdbcDsn(field(0), field(1), field(2));
        if (action == undo::kDeleteEnvironment) return DeleteEnvironment(f);
        if (action == undo::kRemoveIniEntry)
            return RemoveIniEntry(field(0), field(1), field(2), field(3));
        if (action == undo::kDeleteFolder) return DeleteFolders(f);
        if (action == restore::kFile) return RestoreFile(field(0), field(1));
        if (action == restore::kRegistry) return RestoreRegistry(f);
        if (action == restore::kIniEntry) return RestoreIni(field(0), field(1), field(2), field(3));
        Progress(action);  // an action this engine does not know: nothing to undo
        return Outcome::Done;
    }

    Outcome DeleteRegistry(const std::vector<std::string>& f) {
        // With fewer than three fields the entry is skipped without any progress.
        if (f.size() < 3) return Outcome::Done;
        HKEY root = native::RootFromHandleValue(f[0]);
        // The item is built before the root is checked, so an unknown root still shows in the
        // progress, with an empty root name.
        const std::string item = std::string(native::RootName(root)) + "\\" + f[1] + "\\" + f[2];
        Progress(item);
        if (!root) return Outcome::Done;
        const REGSAM view = win::RegistryView();
        Outcome outcome = x_.Retry(item, [&]() -> DWORD {
            HKEY k = nullptr;
            LONG rc = RegOpenKeyExA(root, f[1].c_str(), 0, KEY_SET_VALUE | view, &k);
            // A key that cannot be opened is taken as already gone.
            if (rc != ERROR_SUCCESS) return 0;  // no key, no value
            rc = RegDeleteValueA(k, f[2].c_str());
            RegCloseKey(k);
            // A delete that fails while the value is absent anyway counts as success.
            if (rc == ERROR_SUCCESS || !native::ReadValue(root, f[1], f[2], view).present) return 0;
            return static_cast<DWORD>(rc);
        });
        if (outcome == Outcome::Aborted) return outcome;
        Detail(item);
        // The fields from the fourth on name keys that the change created. Only empty ones are
        // deleted and the rest are skipped. When the keys come deepest first, as MissingKeys lists
        // them, each parent is checked after its child is gone.
        for (size_t n = 3; n < f.size(); ++n) {
            if (!KeyIsEmpty(root, f[n], view)) continue;
            outcome = x_.Retry(std::string(native::RootName(root)) + "\\" + f[n], [&]() -> DWORD {
                const LONG rc = RegDeleteKeyExA(root, f[n].c_str(), view, 0);
                return rc == ERROR_SUCCESS || !native::KeyExists(root, f[n])
                           ? 0
                           : static_cast<DWORD>(rc);
            });
            if (outcome == Outcome::Aborted) return outcome;
            Detail(std::string(native::RootName(root)) + "\\" + f[n]);
        }
        return Outcome::Done;
    }

    // Deleted, or renamed and deleted at the next restart when it is in use.
    Outcome DeleteOneFile(const std::string& file) {
        if (NotAbsolute(file)) return Outcome::Done;
        const Outcome outcome = x_.Retry(file, [&]() -> DWORD {
            const std::wstring wide = WidePath(file);
            if (DeleteFileW(wide.c_str())) return 0;
            // Attributes are cleared only when they are in the way: setting them
            // on every file costs a metadata write each.
            DWORD error = GetLastError();
            // A file that is already gone counts as deleted.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
            // Attributes are reset only when access was denied, and the delete is tried once more.
            if (error == ERROR_ACCESS_DENIED &&
                SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL)) {
                if (DeleteFileW(wide.c_str())) return 0;
                error = GetLastError();
            }
            // If the file vanished meanwhile, the failure is ignored.
            if (!win::PathExists(WidePath(file))) return 0;
            // A file that is not in use returns the real error to Retry.
            if (!native::InUse(file)) return error;
            for (int n = 0; n < 1000; ++n) {
                const std::string aside = file + "." + std::to_string(n);
                if (win::PathExists(WidePath(aside))) continue;
                if (MoveFileW(wide.c_str(), WidePath(aside).c_str())) {
                    MoveFileExW(WidePath(aside).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
                    return 0;
                }
                break;
            }
            // If the rename fails or all 1000 names are taken, the file itself is scheduled for
            // deletion at restart. Only this path sets rebootNeeded.
            MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            NativeState().rebootNeeded = true;
            return 0;
        });
        if (outcome == Outcome::Done) Detail(file);
        return outcome;
    }

    // The same program the install registered the file with, so a failing exit
    // code is an error here too.
    Outcome Unregister(const std::string& file) {
        if (NotAbsolute(file)) return Outcome::Done;
        // The file serves as both the item and the target. RunRegistration unregisters it at once
        // and sets the bitness mode from the image.
        const Outcome outcome = x_.RunRegistration(file, file, false, false);
        if (outcome == Outcome::Done) Detail(file);
        return outcome;
    }

    Outcome Unshare(const std::string& file, bool selfRegistering) {
        const std::string item =
            std::string("HKEY_LOCAL_MACHINE\\") + reg::kSharedDlls + "\\" + file;
        Progress(item);
        const REGSAM view = win::RegistryView();
        const native::TRegistryValue stored =
            native::ReadValue(HKEY_LOCAL_MACHINE, reg::kSharedDlls, file, view);
        if (!stored.present) return Outcome::Done;
        DWORD count = 0;
        // A value shorter than a DWORD counts as 0. The count goes down by one and never below 0:
        // 3 becomes 2 and is written back, while 1 becomes 0 and the value is deleted.
        if (stored.bytes.size() >= sizeof count)
            std::memcpy(&count, stored.bytes.data(), sizeof count);
        count = count > 0 ? count - 1 : 0;
        Outcome outcome =
            x_.Retry(item, [&]() -> DWORD {
                HKEY k = nullptr;
                LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, reg::kSharedDlls, 0,
                                        KEY_SET_VALUE | view, &k);
                if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
                rc = count == 0
                         ? RegDeleteValueA(k, file.c_str())
                         : RegSetValueExA(k, file.c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&count), sizeof count);
                RegCloseKey(k);
                return static_cast<DWORD>(rc);
            });
        // While other users remain, or when the update failed, the file stays.
        if (outcome != Outcome::Done || count > 0) return outcome;
        Detail(file);
        // For the last user the file is unregistered first if it registers itself, and then
        // deleted. An unregister failure other than an abort still leads to the delete.
        if (selfRegistering) {
            Progress("unregsvr32 " + file);
            outcome = Unregister(file);
            if (outcome == Outcome::Aborted) return outcome;
        }
        return DeleteOneFile(file);
    }

    // The global assembly cache through Fusion, bound by name at first use.
    Outcome RemoveAssembly(const std::string& name) {
        Progress("GAC: " + name);
        const Outcome outcome = x_.Retry("GAC: " + name, [&]() -> DWORD {
            // PRODUCTCODE and TITLE are passed along with the assembly name.
            const HRESULT hr = AssemblyCache().Uninstall(
                win::Widen(name), win::Widen(x_.c_.vars.GetVariable(var::PRODUCTCODE)),
                win::Widen(x_.c_.vars.GetVariable(var::TITLE)));
            return SUCCEEDED(hr) ? 0 : static_cast<DWORD>(hr);
        });
        // Logged at the entry indent rather than through Detail.
        if (outcome == Outcome::Done) x_.Log(kEight + "< GAC: " + name + " >");
        return outcome;
    }

    Outcome DeleteService(const std::string& name) {
        Progress(name);
        const Outcome outcome = x_.Retry(name, [&]() -> DWORD {
            SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
            if (!manager) return GetLastError();
            SC_HANDLE service =
                OpenServiceA(manager, name.c_str(), DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS);
            DWORD error = 0;
            if (!service) {
                error = GetLastError();
                // A missing service counts as deleted.
                if (error == ERROR_SERVICE_DOES_NOT_EXIST) error = 0;  // already gone
            } else {
                // A running service is stopped first, so that it really goes.
                StopServiceAndWait(service);
                // A service already marked for deletion counts as deleted.
                if (!::DeleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
                    error = GetLastError();
                CloseServiceHandle(service);
            }
            CloseServiceHandle(manager);
            return error;
        });
        if (outcome == Outcome::Done) Detail(name);
        return outcome;
    }

    Outcome DeleteOdbcDriver(const std::string& driver, const std::string& file,
                             const std::string& setup) {
        Progress(driver);
        const REGSAM view = win::RegistryView();
        const std::string key = reg::kOdbcInstallers + driver;
        // A missing count is taken as 1, so it drops to 0 and the driver is removed. A count of 3
        // becomes 2 and is written back, and the files are kept.
        DWORD count = 1;  // a missing or unreadable count: this was its only user
        const native::TRegistryValue stored =
            native::ReadValue(HKEY_LOCAL_MACHINE, key, "UsageCount", view);
        if (stored.present && stored.bytes.size() >= sizeof count)
            std::memcpy(&count, stored.bytes.data(), sizeof count);
        count = count > 0 ? count - 1 : 0;
        if (count > 0) {
            const Outcome outcome = x_.Retry(key, [&]() -> DWORD {
                HKEY k = nullptr;
                LONG rc =
                    RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE | view, &k);
                if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
                rc = RegSetValueExA(k, "UsageCount", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&count), sizeof count);
                RegCloseKey(k);
                return static_cast<DWORD>(rc);
            });
            if (outcome == Outcome::Done)
                Detail(reg::kOdbcInstallers + driver + "\\UsageCount\\" + std::to_string(count));
            return outcome;
        }
        // For the last user, the driver and setup files go first, skipping empty paths. Then the
        // driver's key tree goes, then its value under "ODBC Drivers". A file failure other than
        // an abort does not stop the rest.
        for (const std::string& path : {file, setup}) {
            if (path.empty()) continue;
            if (DeleteOneFile(path) == Outcome::Aborted) return Outcome::Aborted;
        }
        Outcome outcome = x_.Retry(key, [&]() -> DWORD {
            const LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
            return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(rc);
        });
        if (outcome == Outcome::Aborted) return outcome;
        outcome = x_.Retry(std::string(reg::kOdbcInstallers) + "ODBC Drivers", [&]() -> DWORD {
            HKEY k = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                              (std::string(reg::kOdbcInstallers) + "ODBC Drivers").c_str(), 0,
                              KEY_SET_VALUE | view, &k) != ERROR_SUCCESS)
                return 0;
            const LONG rc = RegDeleteValueA(k, driver.c_str());
            RegCloseKey(k);
            return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(rc);
        });
        if (outcome == Outcome::Done) Detail(driver);
        return outcome;
    }

    Outcome RemoveOdbcDsn(const std::string& name, const std::string& driver,
                          const std::string& system) {
        Progress(name);
        using ConfigFn = BOOL(WINAPI*)(HWND, WORD, LPCSTR, LPCSTR);
        // The function is looked up once per process on first use. If the library or export is
        // missing, every attempt fails with ERROR_PROC_NOT_FOUND.
        static const ConfigFn config = [] {
            HMODULE m = LoadSystemLibrary(filename::kOdbcInstaller);
            return m ? reinterpret_cast<ConfigFn>(
                           reinterpret_cast<void*>(GetProcAddress(m, "SQLConfigDataSource")))
                     : nullptr;
        }();
        const Outcome outcome = x_.Retry(name, [&]() -> DWORD {
            if (!config) return ERROR_PROC_NOT_FOUND;
            // The attribute list ends with an empty string: "DSN=name" followed by two nulls, plus
            // the terminator that c_str adds.
            const std::string attributes = "DSN=" + name + std::string(2, '\0');
            const WORD request =
                TextToBool(system) ? 6 /* ODBC_REMOVE_SYS_DSN */ : 3 /* ODBC_REMOVE_DSN */;
            return config(nullptr, request, driver.c_str(), attributes.c_str()) ? 0
                                                                                : ERROR_NOT_FOUND;
        });
        if (outcome == Outcome::Done) Detail(name);
        return outcome;
    }

    // Fields: root handle value, key, name, value text, type ("2" expandable), replaced.
    Outcome DeleteEnvironment(const std::vector<std::string>& f) {
        // With fewer than six fields the entry is skipped without any progress.
        if (f.size() < 6) return Outcome::Done;
        const std::string item = f[2] + "=" + f[3];
        Progress(item);
        HKEY root = native::RootFromHandleValue(f[0]);
        if (!root) return Outcome::Done;
        bool changed = false;
        const Outcome outcome = x_.Retry(item, [&]() -> DWORD {
            HKEY k = nullptr;
            LONG rc = RegOpenKeyExA(root, f[1].c_str(), 0,
                                    KEY_READ | KEY_WRITE | win::RegistryView(), &k);
            if (rc != ERROR_SUCCESS) return 0;  // nothing left to take back
            // "TRUE" in the last field means the whole value is deleted. Otherwise only the added
            // text is cut out of the value as it stands now.
            if (f[5] == "TRUE") {
                rc = RegDeleteValueA(k, f[2].c_str());
                changed = rc == ERROR_SUCCESS;
                // A value that is already missing counts as deleted.
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
            } else {
                const native::TRegistryValue now =
                    native::ReadValue(root, f[1], f[2], win::RegistryView());
                // c_str stops at the first null, which drops the stored terminator.
                std::string text = now.bytes.c_str();
                // Only the first occurrence goes: "C:\A;C:\B" minus ";C:\B" leaves "C:\A". If the
                // text is empty or not found, nothing is written, and rc stays ERROR_SUCCESS.
                const size_t at = f[3].empty() ? std::string::npos : text.find(f[3]);
                if (now.present && at != std::string::npos) {
                    text.erase(at, f[3].size());
                    rc = RegSetValueExA(k, f[2].c_str(), 0, f[4] == "2" ? REG_EXPAND_SZ : REG_SZ,
                                        reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>(text.size() + 1));
                    changed = rc == ERROR_SUCCESS;
                }
            }
            RegCloseKey(k);
            return static_cast<DWORD>(rc);
        });
        // Windows are told of the change only when a value was actually deleted or rewritten.
        if (changed) {
            BroadcastEnvironment();
            x_.Log(kEight + "< " + item + " >");
        }
        return outcome;
    }

    Outcome RemoveIniEntry(const std::string& file, const std::string& section,
                           const std::string& key, const std::string& value) {
        const std::string item = file + ": [" + section + "] " + key + "=" + value;
        Progress(item);
        // If the next entry restores this same key, the removal is left to it.
        if (RestoredNext(file, section, key)) return Outcome::Done;
        std::optional<std::string> next;  // nullopt: the key goes
        // An empty value removes the whole key. Otherwise the value is taken out of the key's
        // comma list.
        if (!value.empty()) {
            char buffer[32768];
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer, sizeof buffer,
                                     file.c_str());
            const std::string old = buffer;
            // A key that is empty or lacks the value needs no change.
            if (old.empty() || old.find(value) == std::string::npos) return Outcome::Done;
            std::string rest;
            const native::TListRemoval removal = native::RemoveFromCommaList(old, value, rest);
            if (removal == native::TListRemoval::Absent) return Outcome::Done;
            // A WholeKey result leaves next empty, so the key is deleted.
            if (removal == native::TListRemoval::Rest) next = rest;
        }
        // A missing file is not written, so it is not created again.
        if (!win::PathExists(WidePath(file))) return Outcome::Done;
        const Outcome outcome = x_.Retry(item, [&]() -> DWORD {
            // A null value deletes the key.
            return WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                              next ? next->c_str() : nullptr, file.c_str())
                       ? 0
                       : GetLastError();
        });
        if (outcome == Outcome::Done) {
            x_.Log(kEight + "< " + item + " >");
            DropEmptyIni(file, section);
        }
        return outcome;
    }

    // An entry the run found in place has its old value written back by the
    // restore step that comes next (the record keeps it just before the entry).
    // Taking the key out first would put it back at the end of its section.
    bool RestoredNext(const std::string& file, const std::string& section,
                      const std::string& key) const {
        if (!next_ || next_->action != restore::kIniEntry) return false;
        const std::vector<std::string> f = UndoFields(next_->action, next_->data);
        return f.size() >= 3 && SameTextAscii(f[0], file) && SameTextAscii(f[1], section) &&
               SameTextAscii(f[2], key);
    }

    // A section left without keys goes, and so does a file left without
    // sections: an install's INI file leaves nothing behind in the folder.
    static void DropEmptyIni(const std::string& file, const std::string& section) {
        // A four-byte buffer is enough, because only whether anything comes back matters. A
        // section without keys is removed.
        char keys[4];
        if (GetPrivateProfileSectionA(section.c_str(), keys, sizeof keys, file.c_str()) == 0)
            WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str());
        char sections[4];
        // A file that still has a section stays. Otherwise it is deleted only when it holds
        // nothing but whitespace.
        if (GetPrivateProfileSectionNamesA(sections, sizeof sections, file.c_str()) != 0) return;
        const std::string text = win::ReadWholeFile(WidePath(file));
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            DeleteFileW(WidePath(file).c_str());
    }

    Outcome DeleteFolders(const std::vector<std::string>& folders) {
        // The progress names only the first folder.
        Progress(folders.empty() ? std::string() : folders[0]);
        // Folders are tried in order. The first one that is relative, or that exists and is not
        // empty, stops the loop, and it and all folders after it stay. A missing folder counts as
        // removed.
        for (const std::string& folder : folders) {
            if (NotAbsolute(folder)) break;
            if (win::PathExists(WidePath(folder)) && !FolderEmpty(folder)) break;
            const Outcome outcome = x_.Retry(folder, [&]() -> DWORD {
                return RemoveDirectoryW(WidePath(folder).c_str()) ||
                               !win::PathExists(WidePath(folder))
                           ? 0
                           : GetLastError();
            });
            if (outcome == Outcome::Aborted) return outcome;
            Detail(folder);
        }
        return Outcome::Done;
    }

    Outcome RestoreFile(const std::string& target, const std::string& saved) {
        Progress(target);
        if (NotAbsolute(target) || NotAbsolute(saved)) return Outcome::Done;
        // Without the saved copy there is nothing to restore, and the entry counts as done.
        if (!win::PathExists(WidePath(saved)))
            return Outcome::Done;  // the copy was never finished: nothing replaced
        const Outcome outcome = x_.Retry(target, [&]() -> DWORD {
            // The parent is created again in case the undo removed it. Attributes are reset so a
            // read-only target can be overwritten, and CopyFileW replaces an existing target.
            SHCreateDirectoryExW(nullptr, WidePath(native::ParentFolder(target)).c_str(), nullptr);
            SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            return CopyFileW(WidePath(saved).c_str(), WidePath(target).c_str(), FALSE)
                       ? 0
                       : GetLastError();
        });
        if (outcome == Outcome::Done) Detail(target);
        return outcome;
    }

    // Fields: root handle value, key, name, type, data in hex.
    Outcome RestoreRegistry(const std::vector<std::string>& f) {
        if (f.size() < 5) return Outcome::Done;
        HKEY root = native::RootFromHandleValue(f[0]);
        const std::string item = std::string(native::RootName(root)) + "\\" + f[1] + "\\" + f[2];
        Progress(item);
        if (!root) return Outcome::Done;
        // The hex is decoded once, outside the retry loop.
        const std::string bytes = BytesOfHex(f[4]);
        const Outcome outcome = x_.Retry(item, [&]() -> DWORD {
            HKEY k = nullptr;
            LONG rc = RegCreateKeyExA(root, f[1].c_str(), 0, nullptr, 0,
                                      KEY_WRITE | win::RegistryView(), nullptr, &k, nullptr);
            if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
            // The type field is parsed as a decimal number.
            rc = RegSetValueExA(k, f[2].c_str(), 0, std::strtoul(f[3].c_str(), nullptr, 10),
                                reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()));
            RegCloseKey(k);
            return static_cast<DWORD>(rc);
        });
        if (outcome == Outcome::Done) {
            Detail(item);
            // When HasExtension matches the key path against reg::kUserEnvironment, windows are
            // told the environment changed.
            if (native::HasExtension(f[1], reg::kUserEnvironment)) BroadcastEnvironment();
        }
        return outcome;
    }

    Outcome RestoreIni(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value) {
        const std::string item = file + ": [" + section + "] " + key + "=" + value;
        Progress(item);
        const Outcome outcome = x_.Retry(item, [&]() -> DWORD {
            return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                              file.c_str())
                       ? 0
                       : GetLastError();
        });
        if (outcome == Outcome::Done) Detail(item);
        return outcome;
    }

    // The pass's own executor, built on the context: its Retry, Publish, Log and RunRegistration
    // carry out every step.
    TNativeExecutor x_;
    TPassKind kind_;
    // Weight still to report with the next Progress; it is set for each entry and cleared after
    // use.
    uint64_t weight_ = 0;
    // Set once a cancel is seen during an uninstall; the pass then stops after the current entry.
    bool stopped_ = false;
    const TUndoEntry* next_ = nullptr;  // the entry the pass comes to after this one
};

int RunUndoPass(TNativeContext& context, const std::vector<TUndoEntry>& entries, TPassKind kind) {
    // NATIVE_PROGRESS, the 64-bit mode and the progress range come back whatever the outcome.
    struct TSaved {
        // The destructor restores each value on every exit from the function, exceptions included.
        TNativeContext& c;
        const std::string progress = c.vars.GetVariable(var::NATIVE_PROGRESS);
        const std::string mode = BitnessMode();
        const uint64_t range = c.range;
        const bool backwards = c.backwards;
        ~TSaved() {
            c.vars.SetVariable(var::NATIVE_PROGRESS, progress, "Native Engine");
            SetBitnessMode(mode);
            c.range = range;
            c.backwards = backwards;
        }
    } saved{context};
    uint64_t sum = 0;
    for (const TUndoEntry& e : entries) sum += e.weight;
    context.vars.SetVariable(var::NATIVE_PROGRESS, "0", "Native Engine");
    // The progress range is the sum of all weights, and it runs backwards during a rollback.
    context.range = sum;
    context.backwards = kind == TPassKind::Rollback;
    // An empty list gives 1 without starting a pass.
    return entries.empty() ? 1 : TUndoPass(context, kind).Run(entries);
}

}  // namespace qv

namespace qv {

void RunUndoAction(TNativeContext& context, std::string_view action,
                   const std::vector<TUndoEntry>& entries) {
    TNativeState& state = NativeState();
    // Only the exact text "ROLLBACK" selects a rollback; any other action is an uninstall.
    const bool rollback = action == "ROLLBACK";
    context.host.Log("      <NATIVE " + std::string(action) + ">");
    try {
        const int result =
            RunUndoPass(context, entries, rollback ? TPassKind::Rollback : TPassKind::Uninstall);
        // A rollback always records 1, even when the pass stopped. An uninstall records the pass's
        // 0 or 1.
        state.result = rollback ? 1 : result;
    } catch (const std::exception&) {
        state.result = -1;
        state.errorText = "General setup failure";
    }
    context.host.Log("      </NATIVE " + std::string(action) + ">");
}

}  // namespace qv
