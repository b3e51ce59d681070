/*
 * Keeps the engine's integrity material in the registry: random record secrets under IntegrityRoot
 * and install-log digests under the root the caller passes. Small helpers write a flushed REG_SZ
 * value, delete a value, and prune keys left empty, all in the engine's default registry view.
 * CreateRecordKey locks the Records key before it stores a secret, and RecordKey and
 * RemoveRecordKey read and drop that secret. ReadCheckedNativeLog checks the log's folder and
 * files, then compares their digest with the stored one. FlushCheckedNativeLog takes that verdict
 * before it appends, and only a log that was whole gets a new digest.
 */
#include "IntegrityStore.h"

#include <ntsecapi.h>
#include <sddl.h>
#include <shlobj.h>

#include "Bitness.h"
#include "EngineCacheFolder.h"
#include "ExternalNames.h"
#include "NativeFiles.h"
#include "NativeSystem.h"
#include "RunHost.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "Wow64.h"
#include "WriteAheadRecord.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// Value names are lower-cased, so bases that differ only in case map to the same value.
std::string DigestValueName(const std::string& base) {
    return AsciiLowerCase(base);
}

REGSAM View() {
    return win::DefaultRegistryView();
}

bool WriteText(HKEY root, const std::string& key, const std::string& name,
               const std::string& text) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | View(), nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating NUL that REG_SZ data carries, and the key is flushed only
    // when the write succeeded.
    const LONG rc = RegSetValueExA(k, name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1));
    if (rc == ERROR_SUCCESS) RegFlushKey(k);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

void DeleteValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE | View(), &k) != ERROR_SUCCESS) return;
    RegDeleteValueA(k, name.c_str());
    RegCloseKey(k);
}

// Deletes the key and its parents up to (not including) the stop key while empty.
void DeleteEmptyKeys(HKEY root, std::string key, const std::string& stop) {
    // Works upward one level at a time: with stop "SOFTWARE" and key "SOFTWARE\A\B", B is deleted
    // if it is empty, then A, and the loop ends once the key is no longer than the stop key.
    while (key.size() > stop.size()) {
        HKEY k = nullptr;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | View(), &k) != ERROR_SUCCESS) return;
        // Both counts start at 1, so a failed query looks like a non-empty key and nothing is
        // deleted.
        DWORD subkeys = 1, values = 1;
        RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(k);
        if (subkeys || values || RegDeleteKeyExA(root, key.c_str(), View(), 0) != ERROR_SUCCESS)
            return;
        key.erase(key.find_last_of('\\'));
    }
}

}  // namespace

void RefuseStoredFile(TScriptRun& run, const std::string& line) {
    // The line is logged indented; the error box is skipped in a silent run, and Fail is called in
    // every case.
    run.Host().Log("    " + line);
    if (!run.Vars().Silent()) run.Host().ShowError(line);
    run.Fail(line);
}

HKEY RegistrationRoot(const ScriptVariables& vars) {
    return TextToBool(vars.GetVariable(var::ALLUSERS)) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

HKEY IntegrityRoot() {
    // The choice depends on administrator rights, not on ALLUSERS, so one process reads secrets
    // back from the same root it wrote them to.
    return IsUserAnAdmin() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string CreateRecordKey(const std::string& recordPath) {
    // Holds 32 random bytes; an empty return means no secret was stored.
    std::string key(32, '\0');
    // The system's random generator, from advapi32 (a library bound by import
    // must be one Windows always takes from the system folder).
    if (!RtlGenRandom(key.data(), static_cast<ULONG>(key.size()))) return std::string();
    const HKEY root = IntegrityRoot();
    // Nobody else may read the secret, nor write beside it. The access list is
    // set on the open key before the secret goes in: a key made with security
    // attributes does not keep them everywhere (Wine).
    const std::string sddl = root == HKEY_LOCAL_MACHINE
                                 ? "D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)"
                                 : "D:P(A;CI;KA;;;SY)(A;CI;KA;;;" + ProcessUserSid() + ")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
        return std::string();
    HKEY k = nullptr;
    bool stored = false;
    // WRITE_DAC is requested so that the access list can be set on the opened key.
    if (RegCreateKeyExA(root, reg::kRecords, 0, nullptr, 0, KEY_SET_VALUE | WRITE_DAC | View(),
                        nullptr, &k, nullptr) == ERROR_SUCCESS) {
        // Each step runs only if the step before it succeeded, so the secret is written only under
        // the new access list. The value is named by the lower-cased record path.
        stored = RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS &&
                 RegSetValueExA(k, AsciiLowerCase(recordPath).c_str(), 0, REG_BINARY,
                                reinterpret_cast<const BYTE*>(key.data()),
                                static_cast<DWORD>(key.size())) == ERROR_SUCCESS &&
                 RegFlushKey(k) == ERROR_SUCCESS;
        RegCloseKey(k);
    }
    // The descriptor is freed on every path once it has been converted, and any failure returns an
    // empty key.
    LocalFree(sd);
    return stored ? key : std::string();
}

std::string RecordKey(const std::string& recordPath) {
    const native::TRegistryValue value =
        native::ReadValue(IntegrityRoot(), reg::kRecords, AsciiLowerCase(recordPath), View());
    // A value of any type other than REG_BINARY is treated as absent.
    return value.present && value.type == REG_BINARY ? value.bytes : std::string();
}

void RemoveRecordKey(const std::string& recordPath) {
    const HKEY root = IntegrityRoot();
    DeleteValue(root, reg::kRecords, AsciiLowerCase(recordPath));
    // Once no secret is left, the Records key and its empty parents are removed, up to the
    // software key.
    DeleteEmptyKeys(root, reg::kRecords, reg::kSoftware);
}

std::string StoredNativeLogDigest(HKEY root, const std::string& base) {
    const native::TRegistryValue value =
        native::ReadValue(root, reg::kNativeLogs, DigestValueName(base), View());
    if (!value.present || value.type != REG_SZ) return std::string();
    // Taking the text up to its first NUL drops the terminator that WriteText stored.
    return std::string(value.bytes.c_str());
}

void StoreNativeLogDigest(HKEY root, const std::string& base) {
    // The digest covers the files as they are on disk now, so the log must already hold what it
    // should.
    const std::string digest = NativeLogDigest(ReadNativeLogFiles(base));
    const std::string key = reg::kNativeLogs;
    // A rollback of the run puts the old digest back, or takes the new one away.
    WriteAhead().Collected(DeleteRegistryEntry(native::RootHandleValue(root), key,
                                               DigestValueName(base), native::MissingKeys(root, key),
                                               kModeWin32));
    WriteText(root, key, DigestValueName(base), digest);
}

void RemoveNativeLogDigest(HKEY root, const std::string& base) {
    DeleteValue(root, reg::kNativeLogs, DigestValueName(base));
    DeleteEmptyKeys(root, reg::kNativeLogs, reg::kSoftware);
}

TNativeLogRead ReadCheckedNativeLog(HKEY root, const std::string& base) {
    TNativeLogRead read;
    // The parent folder and all four files are checked before anything is read; the first one that
    // cannot be trusted ends the read with its reason.
    for (const std::string& path :
         {native::ParentFolder(base), base + kNativeLogSuffixes[0], base + kNativeLogSuffixes[1],
          base + kNativeLogSuffixes[2], base + kNativeLogSuffixes[3]})
        if (const std::string why = UntrustedReason(path); !why.empty()) {
            read.fault = "\"" + path + "\" cannot be trusted: " + why;
            return read;
        }
    const TNativeLogFiles files = ReadNativeLogFiles(base);
    const std::string stored = StoredNativeLogDigest(root, base);
    // any is set when at least one of the four files exists.
    bool any = false;
    for (const auto& file : files) any = any || file.has_value();
    // With no digest and no files, the result is an empty log with no fault; with files present,
    // the log is refused.
    if (stored.empty()) {
        if (any) read.fault = "no integrity record of it: not written by this engine";
        return read;
    }
    // The digest is recomputed over the same file contents just read, so any change to their bytes
    // after the digest was stored shows up here.
    if (stored != NativeLogDigest(files)) {
        read.fault = "it was changed after the engine wrote it";
        return read;
    }
    return ParseNativeLog(files);
}

}  // namespace qv

namespace qv {

void FlushCheckedNativeLog(TScriptRun& run, const std::string& base) {
    const HKEY root = RegistrationRoot(run.Vars());
    // The verdict is taken before the flush, because after it the appended files would no longer
    // match any stored digest.
    const std::string fault = ReadCheckedNativeLog(root, base).fault;
    if (!NativeLog().Flush(base)) {
        run.Host().Log("    Unable to write the native install log: " + base);
    } else if (fault.empty()) {
        // Only a log that was whole, or did not exist yet, gets a renewed digest.
        StoreNativeLogDigest(root, base);
    } else {
        run.Host().Log("    Install log refused: \"" + base + "\" " + fault +
                       "; what this run added does not make it pass");
    }
}

}  // namespace qv
