#include "Registration.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "Bitness.h"
#include "ComponentRegistry.h"
#include "EngineCacheFolder.h"
#include "ExternalNames.h"
#include "FeatureSelectionFile.h"
#include "InstanceData.h"
#include "IntegrityStore.h"
#include "NativeLog.h"
#include "NativeRecord.h"
#include "NativeSystem.h"
#include "PathText.h"
#include "PinList.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "SourceAcquisition.h"
#include "SupportFolder.h"
#include "TextUtil.h"
#include "WideFiles.h"
#include "Wow64.h"
#include "WriteAheadRecord.h"
#include "mscriptexec.h"

namespace qv {

namespace {

std::string BaseName(const std::string& path) {
    std::string base = path.substr(path.find_last_of("\\/:") + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    return base;
}

std::string EngineCacheOf(const ScriptVariables& vars) {
    return EngineCache({vars.GetVariable(var::OVERRIDECACHE), vars.GetVariable(var::PRODUCTCODE),
                        vars.GetVariable(var::REVISIONCODE)},
                       TextToBool(vars.GetVariable(var::ALLUSERS)));
}

// The first two dot-separated numbers of the product version.
DWORD VersionPart(const std::string& version, int part) {
    size_t start = 0;
    for (int k = 0; k < part; ++k) {
        start = version.find('.', start);
        if (start == std::string::npos) return 0;
        ++start;
    }
    return static_cast<DWORD>(std::strtoul(version.c_str() + start, nullptr, 10));
}

std::string CollapseBackslashes(std::string path) {
    for (size_t at; (at = path.find("\\\\")) != std::string::npos;) path.erase(at, 1);
    return path;
}

// A registry value of the registration, recorded before it is written.
class TRegistryWriter {
  public:
    explicit TRegistryWriter(HKEY root) : root_(root) {}
    void Text(const std::string& key, const std::string& name, const std::string& data) {
        Write(key, name, REG_SZ, data.c_str(), static_cast<DWORD>(data.size() + 1));
    }
    void Number(const std::string& key, const std::string& name, DWORD value) {
        Write(key, name, REG_DWORD, &value, sizeof value);
    }

  private:
    void Write(const std::string& key, const std::string& name, DWORD type, const void* data,
               DWORD size) {
        WriteAhead().Collected(DeleteRegistryEntry(native::RootHandleValue(root_), key, name,
                                                   native::MissingKeys(root_, key),
                                                   std::string(kModeWin32)));
        HKEY k = nullptr;
        if (RegCreateKeyExA(root_, key.c_str(), 0, nullptr, 0, 0x20006 | win::DefaultRegistryView(),
                            nullptr, &k, nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExA(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(k);
    }
    HKEY root_;
};

void WriteFileRecorded(const std::string& path, const std::string& text) {
    WriteAhead().WillWrite(path);
    win::WriteWholeFile(win::Widen(path), text);
}

void CopyRecorded(const std::string& from, const std::string& to) {
    if (!win::PathExists(native::WidePath(from))) return;  // missing media is simply not cached
    WriteAhead().WillWrite(to);
    SetFileAttributesW(native::WidePath(to).c_str(), FILE_ATTRIBUTE_NORMAL);
    CopyFileW(native::WidePath(from).c_str(), native::WidePath(to).c_str(), FALSE);
}

// Deletes the key with its subkeys under both roots, then its parents up to
// (not including) the stop key while they are empty.
void DeleteKeyBothRoots(const std::string& key, const std::string& stop) {
    const REGSAM view = win::DefaultRegistryView();
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY k = nullptr;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS | view, &k) == ERROR_SUCCESS) {
            RegDeleteTreeA(k, nullptr);
            RegCloseKey(k);
            RegDeleteKeyExA(root, key.c_str(), view, 0);
        }
        for (std::string parent = key.substr(0, key.find_last_of('\\'));
             parent.size() > stop.size() && parent.find('\\') != std::string::npos;
             parent = parent.substr(0, parent.find_last_of('\\'))) {
            if (RegOpenKeyExA(root, parent.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) break;
            DWORD subkeys = 1, values = 1;
            RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(k);
            if (subkeys || values ||
                RegDeleteKeyExA(root, parent.c_str(), view, 0) != ERROR_SUCCESS)
                break;
        }
    }
}

// The uninstall entry and the Ident.Cache key are named by the title and the
// product code, the engine cache's folder by the revision code: an empty name,
// or one with a backslash, would name the Uninstall root (every product's
// entries), another product's key or a folder above the cache, so the run
// stops before it writes or deletes any of them.
void RequireNames(const ScriptVariables& vars, const char* what) {
    const auto refuse = [&](const char* variable, const std::string& name, const char* kind) {
        throw ERunTime(std::string("The product cannot be ") + what + ": its " + variable + " \"" +
                       name + "\" is no " + kind);
    };
    for (const char* variable : {var::TITLE, var::PRODUCTCODE})
        if (const std::string name = vars.GetVariable(variable); !IsRegistryKeyName(name))
            refuse(variable, name, "registry key name");
    const std::string revision = vars.GetVariable(var::REVISIONCODE);
    if (!IsRegistryKeyName(revision) || !NamePartProblem(revision).empty())
        refuse(var::REVISIONCODE, revision, "folder name");
}

// The folders of a path that do not exist yet, deepest first.
std::vector<std::string> MissingFolders(const std::string& folder) {
    std::vector<std::string> missing;
    for (std::string f = folder; !f.empty() && !win::PathExists(native::WidePath(f));
         f = native::ParentFolder(f))
        missing.push_back(f);
    return missing;
}

// A folder inside the engine cache, its new folders recorded for a rollback.
void CreateRecordedFolders(const std::string& folder) {
    const std::vector<std::string> missing = MissingFolders(folder);
    if (missing.empty()) return;
    WriteAhead().Collected(DeleteFolderEntry(missing, BitnessMode()));
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        CreateDirectoryW(native::WidePath(*it).c_str(), nullptr);
}

// With the compiler variable CACHESOURCES "TRUE", a folder build keeps its
// data folder in the engine cache: a repair or a modify started from the
// uninstall entry runs from the cache, where the data folder is "data\"
// beside the engine, and finds the product's files without the original media.
// Only the files the manifest names are copied; the data folder marker goes
// last, so that a copy cut short is never taken for the sources.
void CacheSources(const TScriptImage& image, const ScriptVariables& vars,
                  const std::string& cache) {
    if (image.BuildKind == 2 ||
        !SameTextAscii(ExpandCompilerVariables(image, "#CACHESOURCES#"), "TRUE"))
        return;
    const std::string from = WithBackslash(vars.GetVariable(var::DATADIR));
    const std::string to = cache + "data\\";
    if (SameTextAscii(from, to) || !HoldsDataFolderMarker(from, image.ProductCode)) return;
    const std::vector<std::string>& manifest = image.NativeFileManifest;
    std::set<std::string> copied;
    for (size_t k = 0; k + 1 < manifest.size(); k += 2) {
        const std::string& source = manifest[k];
        if (manifest[k + 1] == "NEWHEADER" || !IsContainedRelativePath(source, false) ||
            !copied.insert(AsciiLowerCase(source)).second)
            continue;
        CreateRecordedFolders(native::ParentFolder(to + source));
        CopyRecorded(from + source, to + source);
    }
    CopyRecorded(from + image.ProductCode, to + image.ProductCode);
}

bool MoveOver(const std::string& from, const std::string& to) {
    return win::MoveOver(native::WidePath(from), native::WidePath(to));
}

std::string InstanceDataPath(const ScriptVariables& vars, const TRegistrationInput& input) {
    return EngineCacheOf(vars) + BaseName(input.packagePath) + filename::kInstanceDataExtension;
}

std::string ShortDataFolder(const ScriptVariables& vars) {
    char shortData[MAX_PATH] = {};
    GetShortPathNameA(vars.GetVariable(var::DATADIR).c_str(), shortData, MAX_PATH);
    return shortData;
}

}  // namespace

bool IsRegistryKeyName(const std::string& name) {
    return !name.empty() && name.find('\\') == std::string::npos;
}

std::string UninstallKey(const std::string& name) {
    return reg::kUninstall + name;
}

std::string IdentCacheKey(const std::string& productCode) {
    return reg::kIdentCache + productCode;
}

void RegisterMaintenance(const TScriptImage& image, ScriptVariables& vars,
                         const TRegistrationInput& input) {
    RequireNames(vars, "registered");
    const std::string cache = EngineCacheOf(vars);
    const std::string productCode = vars.GetVariable(var::PRODUCTCODE);
    // The engine cache, its folders recorded so that a rollback removes them.
    const std::vector<std::string> missing = MissingFolders(native::ParentFolder(cache + "x"));
    if (!missing.empty()) {
        WriteAhead().Collected(DeleteFolderEntry(missing, BitnessMode()));
        CreateEngineCacheFolder(missing.front(), TextToBool(vars.GetVariable(var::ALLUSERS)));
    }
    SetFolderCompression(cache, true);
    if (image.BuildKind == 2) WriteFileRecorded(cache + productCode, "");

    const std::string engineBase = BaseName(input.exeFile);
    CopyRecorded(input.engineFolder + input.exeFile, cache + input.exeFile);
    const std::string package = win::PathExists(native::WidePath(input.packagePath))
                                    ? input.packagePath
                                    : input.engineFolder + engineBase + filename::kPackageExtension;
    CopyRecorded(package, cache + engineBase + filename::kPackageExtension);
    for (const std::string& name :
         {engineBase + filename::kResourcesExtension, std::string(filename::kArchiveLibrary),
          std::string(filename::kSetupBitmap)})
        CopyRecorded(input.engineFolder + name, cache + name);
    CacheSources(image, vars, cache);

    const std::string dat = InstanceDataPath(vars, input);
    WriteAhead().WillWrite(dat);
    SaveFeatureSelections(dat, Components(), vars, ShortDataFolder(vars), BitnessMode());
    const std::string base = dat.substr(0, dat.size() - 4);
    WriteFileRecorded(base + filename::kActionStatesExtension, ListFileText(input.actionStates));
    WriteFileRecorded(base + filename::kPinListExtension, ListFileText(PinLists().recorded));
    const std::string language = vars.GetVariable(var::LANGUAGE);
    if (!language.empty()) {
        WriteFileRecorded(base + filename::kLanguageExtension, ListFileText({language}));
    } else if (win::PathExists(native::WidePath(base + filename::kLanguageExtension))) {
        WriteAhead().SaveFile(base + filename::kLanguageExtension);
        DeleteFileA((base + filename::kLanguageExtension).c_str());
    }

    const bool allUsers = TextToBool(vars.GetVariable(var::ALLUSERS));
    TRegistryWriter reg(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
    const std::string title = vars.GetVariable(var::TITLE);
    const std::string engine = cache + input.exeFile;
    const std::string version = image.DisplayVersion;
    reg.Text(UninstallKey(productCode), reg::kUninstallString,
             cache + BaseName(input.packagePath) + ".exe");
    const std::string entry = UninstallKey(title);
    reg.Text(entry, "DisplayIcon", engine);
    reg.Text(entry, "DisplayName", title);
    const std::string uninstall = "\"" + engine + "\" REMOVE=TRUE MODIFY=FALSE";
    reg.Text(entry, reg::kUninstallString, uninstall);
    reg.Text(entry, "QuietUninstallString", uninstall + " /s");  // the engine's silent switch
    reg.Text(entry, "ModifyPath", engine);
    // ModifyPath starts the maintenance run, where the script modifies or
    // repairs the product (from the sources cached with CACHESOURCES, or from
    // the media it asks for); a repair has no command of its own.
    reg.Number(entry, "NoModify", 0);
    reg.Number(entry, "NoRepair", 1);
    // The sizes the wizard counts, those of the selected components; when no
    // component has a size Windows estimates it itself.
    if (const int64_t bytes = Components().SelectedSize(); bytes > 0)
        reg.Number(entry, "EstimatedSize",
                   static_cast<DWORD>(std::min<int64_t>((bytes + 1023) / 1024, 0xFFFFFFFF)));
    reg.Text(entry, "Publisher", image.Publisher);
    reg.Text(entry, "Contact", image.Contact);
    reg.Text(entry, "HelpLink", image.HelpLink);
    reg.Text(entry, "URLUpdateInfo", image.UpdateInfoUrl);
    reg.Text(entry, "Comments", image.Comments);
    reg.Text(entry, "DisplayVersion", version);
    reg.Number(entry, "VersionMajor", VersionPart(version, 0));
    reg.Number(entry, "VersionMinor", VersionPart(version, 1));
    reg.Text(entry, "InstallLocation", CollapseBackslashes(vars.GetVariable(var::TARGETDIR)));
    const std::string ident = IdentCacheKey(productCode);
    reg.Text(ident, "", cache);
    reg.Number(ident, "VersionMajor", VersionPart(version, 0));
    reg.Number(ident, "VersionMinor", VersionPart(version, 1));
    WriteFileRecorded(cache + filename::kInstanceFile,
                      InstanceFileText({productCode, vars.GetVariable(var::REVISIONCODE), title}));
}

bool UnregisterMaintenance(const TScriptImage& image, ScriptVariables& vars,
                           const TRegistrationInput& input) {
    RequireNames(vars, "unregistered");
    const std::string cache = EngineCacheOf(vars);
    const std::string productCode = vars.GetVariable(var::PRODUCTCODE);
    const bool keep = TextToBool(vars.GetVariable(var::SAVEDATA)) ||
                      (TextToBool(vars.GetVariable(var::MODIFY)) && NativeMode(vars));
    // The registration goes before the engine cache: a run killed in between
    // leaves an uninstall entry only while the cache that it starts is whole,
    // so the entry can always be run again. The visible entry goes first. The
    // cache is marked first: a cache left by a run killed after the entry went
    // is removed by the next run of the setup (RemoveLeftOverCache).
    if (!keep && win::FolderExists(win::Widen(cache)))
        win::WriteWholeFile(win::Widen(cache + filename::kUninstallMarker), "");
    DeleteKeyBothRoots(UninstallKey(vars.GetVariable(var::TITLE)), reg::kUninstall);
    // The product code's entry too, so that nothing of the registration stays.
    DeleteKeyBothRoots(UninstallKey(productCode), reg::kUninstall);
    DeleteKeyBothRoots(IdentCacheKey(productCode), reg::kSoftware);
    bool removed = false;
    if (!keep) {
        if (image.BuildKind == 2) DeleteFileA((cache + productCode).c_str());
        // The install log goes with the cache, and so does its digest.
        RemoveNativeLogDigest(RegistrationRoot(vars), NativeLogBase(cache, productCode));
        const std::wstring wide = win::Widen(cache);
        if (win::PathExists(wide)) DeleteFolderTree(wide);
        if (win::PathExists(wide)) {
            // In use (the engine runs from it): moved aside, gone at the next restart.
            std::string folder = cache.substr(0, cache.size() - 1);
            for (int n = 0;; ++n) {
                const std::string aside = native::ParentFolder(folder) + "\\~" + std::to_string(n);
                if (win::PathExists(native::WidePath(aside))) continue;
                if (MoveFileA(folder.c_str(), aside.c_str())) {
                    for (const std::string& name :
                         {input.exeFile, std::string(filename::kArchiveLibrary)})
                        MoveFileExA((aside + "\\" + name).c_str(), nullptr,
                                    MOVEFILE_DELAY_UNTIL_REBOOT);
                    MoveFileExA(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
                }
                break;
            }
        }
        removed = true;
    }
    return removed;
}

bool RemoveLeftOverCache(ScriptVariables& vars, const TRegistrationInput& input) {
    const std::string cache = EngineCacheOf(vars);
    const std::string productCode = vars.GetVariable(var::PRODUCTCODE);
    if (cache.empty() || !win::FileExists(win::Widen(cache + filename::kUninstallMarker)) ||
        SameTextAscii(input.engineFolder, cache) ||
        !RegisteredCachePath(HKEY_LOCAL_MACHINE, productCode).empty() ||
        !RegisteredCachePath(HKEY_CURRENT_USER, productCode).empty())
        return false;
    DeleteFolderTree(win::Widen(cache));
    return true;
}

void SaveInstanceDataAtEnd(ScriptVariables& vars, const TRegistrationInput& input, bool full) {
    if (Components().remembered.empty()) return;
    const std::string dat = InstanceDataPath(vars, input);
    if (!win::PathExists(native::WidePath(dat))) return;
    try {
        if (!full) {
            UpdateFeatureSelections(dat, Components(), vars, BitnessMode(), MoveOver);
            return;
        }
        // Written beside it and moved over it: a run killed meanwhile leaves
        // the old file whole.
        const std::string fresh = dat + ".new";
        SaveFeatureSelections(fresh, Components(), vars, ShortDataFolder(vars), BitnessMode());
        if (!MoveOver(fresh, dat)) DeleteFileA(fresh.c_str());
    } catch (const EFeatureSelectionFile&) {
        // The installed file stays as the registration wrote it.
    }
}

}  // namespace qv
