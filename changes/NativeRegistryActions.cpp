// "Write Registry" and "Create File Type", whose keys are written by nested
// "Write Registry" actions.
#include <windows.h>

#include <optional>

#include "Bitness.h"
#include "FileTypeVerbs.h"
#include "NativeExecutor.h"
#include "NativeFiles.h"
#include "NativeLog.h"
#include "NativeSystem.h"
#include "ScriptVariables.h"
#include "TextUtil.h"
#include "UndoEntryScope.h"
#include "Wow64.h"

namespace qv {

using namespace native;

namespace {

// The order matches the root digits "0" to "3" of a record and the names in kRootNames.
const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};

// Reads pairs of hex digits and skips every other character, so "0a,FF" gives 0x0A and 0xFF; an
// odd last digit is dropped.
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

// Returns a Win32 status for Retry to judge; the string types count the terminating NUL in the
// size written.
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
        // The cast keeps the low 32 bits, so "-1" is stored as 0xFFFFFFFF.
        const DWORD dw = static_cast<DWORD>(*n);
        return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw),
                              sizeof dw);
    }
    if (type == "BINARY") {
        const std::vector<BYTE> bytes = HexBytes(data);
        return RegSetValueExA(key, name.c_str(), 0, REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size()));
    }
    // An existing value is merged only when it is a non-empty REG_MULTI_SZ; any other kind is
    // replaced by the single new string. Trailing NULs are stripped and re-added so the list ends
    // in exactly two: old "a\0b\0\0" with APPEND "c" becomes "a\0b\0c\0\0".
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

}  // namespace

bool TNativeExecutor::Perform(const TWriteRegistryRecord& r) {
    const std::string &key = r.key, &name = r.valueName;
    // Any root text but one digit from 0 to 3 becomes -1, and the item then names it "root X" for
    // the message.
    const int root =
        r.root.size() == 1 && r.root[0] >= '0' && r.root[0] <= '3' ? r.root[0] - '0' : -1;
    const std::string rootName = root >= 0 ? kRootNames[root] : "root " + r.root;
    const std::string item = rootName + "\\" + key + "\\" + name + "\\" + r.data;
    if (!PublishWeight(item)) return false;
    TRedirectionScope redirection;
    win::TRegistryViewScope view;
    TUndoEntryScope undoEntry;
    const Outcome outcome = Retry(item, [&]() -> DWORD {
        // Each attempt first drops the entry of a previous attempt, so a retry never leaves two
        // entries collected.
        undoEntry.Drop();
        // A root digit or type word this engine does not know is a failed change.
        if (root < 0) return ERROR_INVALID_PARAMETER;
        // Permanent writes log no undo; MissingKeys runs before RegCreateKeyExA so it still sees
        // which keys this write will create.
        if (!r.permanent)
            undoEntry.Collect(DeleteRegistryEntry(RootHandleValue(kRoots[root]), key, name,
                                                  MissingKeys(kRoots[root], key), BitnessMode()));
        HKEY opened = nullptr;
        LONG rc =
            RegCreateKeyExA(kRoots[root], key.c_str(), 0, nullptr, 0,
                            KEY_READ | KEY_WRITE | win::RegistryView(), nullptr, &opened, nullptr);
        if (rc == ERROR_SUCCESS) {
            rc = WriteValue(opened, name, r.data, r.type);
            RegCloseKey(opened);
        }
        return static_cast<DWORD>(rc);
    });
    // Any outcome but Done leaves the undo entry unkept, and only Aborted makes the action return
    // false.
    if (outcome != Outcome::Done) return outcome != Outcome::Aborted;
    undoEntry.Keep();
    Detail(item);
    return true;
}

bool TNativeExecutor::Perform(const TCreateFileTypeRecord& r) {
    const std::string &name = r.name, &program = r.program;
    const std::string item = name + ": " + r.description + "/" + program;
    if (!PublishWeight(item)) return false;
    auto write = [&](const std::string& key, const std::string& data) {
        // Root "0" is HKEY_CLASSES_ROOT; each write sets a key's default value and, being not
        // permanent, collects its own undo entry.
        return Execute(TWriteRegistryRecord{false, "0", key, "", data, "STRING"}, true);
    };
    // The first failing write ends the action; keys written before it stay.
    if (!write(name, r.description)) return false;
    if (!r.iconFile.empty() &&
        !write(name + "\\DefaultIcon", r.iconFile + (r.iconIndex.empty() ? "" : "," + r.iconIndex)))
        return false;
    // Each extension key gets the type name as its default value; empty list items are skipped.
    for (const std::string& ext : SplitCommaText(r.extensions))
        if (!ext.empty() && !write(ext, name)) return false;
    for (const TFileTypeVerb& verb : FileTypeVerbs(r.verbs, program)) {
        const std::string base = name + "\\Shell\\" + verb.verb;
        if (!write(base + "\\Command", verb.command)) return false;
        // The first DDE text is the ddeexec command, the second the application, the third the
        // topic; nothing is written when the first is empty.
        if (!verb.dde.empty() && !verb.dde[0].empty()) {
            if (!write(base + "\\ddeexec", verb.dde[0])) return false;
            if (verb.dde.size() > 1 && !write(base + "\\ddeexec\\application", verb.dde[1]))
                return false;
            if (verb.dde.size() > 2 && !write(base + "\\ddeexec\\topic", verb.dde[2])) return false;
        }
    }
    Detail(item);
    return true;
}

}  // namespace qv
