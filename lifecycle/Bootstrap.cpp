/*
 * Decides at startup whether the run is a first installation, maintenance or an upgrade, and sets
 * the variables that follow from that choice. It reads the engine folder's instance file, the
 * registered engine cache, that cache's native log and the Windows Installer product state, which
 * TMsi queries. Run does this in a fixed order: identity, cache paths, installed and upgrade
 * state, then instance data and pin lists, then PreviousRevision's look at an older cache.
 * RefreshCacheVariables and AfterInitialization recompute cache paths later through Cache, which
 * depends on instanceFolder_. TakeSingleInstance and ReleaseSingleInstance act as a pair around
 * one marker file.
 */
#include "Bootstrap.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "ExternalNames.h"
#include "NativeLog.h"
#include "PathText.h"
#include "PinList.h"
#include "Registry.h"
#include "ResumeEntry.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "ShellFolder.h"
#include "SystemLibrary.h"
#include "TextUtil.h"
#include "WholeFile.h"
#include "WideFiles.h"

namespace qv {

namespace {

constexpr std::string_view kOrigin = "Bootstrap";
constexpr int kInstalledState = 5;  // INSTALLSTATE_DEFAULT

// Windows Installer, bound at first use by name from the system folder.
class TMsi {
  public:
    // When msi.dll cannot be loaded, both pointers stay null. ProductInstalled then returns false
    // and PackageCode returns empty, so the run goes on instead of failing.
    TMsi() : module_(LoadSystemLibrary("msi.dll")) {
        if (!module_) return;
        queryState_ = reinterpret_cast<QueryState>(
            reinterpret_cast<void*>(GetProcAddress(module_, "MsiQueryProductStateA")));
        productInfo_ = reinterpret_cast<ProductInfo>(
            reinterpret_cast<void*>(GetProcAddress(module_, "MsiGetProductInfoA")));
    }
    ~TMsi() {
        if (module_) FreeLibrary(module_);
    }
    bool ProductInstalled(const std::string& productCode) const {
        // Only state 5 counts as installed; any other state, or a missing entry point, gives
        // false.
        return queryState_ && queryState_(productCode.c_str()) == kInstalledState;
    }
    std::string PackageCode(const std::string& productCode) const {
        if (!productInfo_) return std::string();
        char buf[64] = {};
        DWORD size = sizeof buf;
        // Any result other than ERROR_SUCCESS gives an empty code, including a code that does not
        // fit in the 64-byte buffer.
        if (productInfo_(productCode.c_str(), "PackageCode", buf, &size) != ERROR_SUCCESS)
            return std::string();
        return buf;
    }

  private:
    using QueryState = int(WINAPI*)(const char*);
    using ProductInfo = UINT(WINAPI*)(const char*, const char*, char*, DWORD*);
    HMODULE module_;
    QueryState queryState_ = nullptr;
    ProductInfo productInfo_ = nullptr;
};

// The three lines of an instance file; false when it is missing or not one.
bool ReadInstanceFile(const std::string& path, TIdentity& identity) {
    const std::optional<std::string> text = ReadWholeFile(path);
    // A missing file and an unparsable one both give false and leave identity as it was, which is
    // the image's identity when Run calls this.
    const std::optional<TIdentity> read = text ? ParseInstanceFile(*text) : std::nullopt;
    if (read) identity = *read;
    return read.has_value();
}

// Program Files for administrators, else the parent of the user's documents;
// then the title.
std::string DefaultTargetFolder(bool administrator, const std::string& title) {
    std::string base;
    if (administrator) {
        base = win::ReadRegistryString(HKEY_LOCAL_MACHINE, reg::kCurrentVersion,
                                       reg::kProgramFilesDir);
    } else {
        const std::string documents = win::ShellFolderPath(CSIDL_PERSONAL);
        const size_t cut = documents.find_last_of('\\');
        // For example, "C:\Users\me\Documents" gives the base "C:\Users\me". A path with no
        // backslash leaves the base empty.
        if (cut != std::string::npos) base = documents.substr(0, cut);
    }
    return WithBackslash(base) + title + "\\";
}

std::string FolderName(std::string folder) {
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // The trailing backslash is dropped first, so "C:\Cache\ABC\" gives "ABC". With no backslash,
    // npos + 1 wraps to 0 and the whole text is returned.
    return folder.substr(folder.find_last_of('\\') + 1);
}

// The instance data file of an older engine cache: a single .dat (not
// instance.dat), or the first whose .exe, .res, .msi and .par lie beside it.
std::string FindInstanceDataFile(const std::string& folder) {
    std::vector<std::string> candidates;
    WIN32_FIND_DATAA fd;
    // The folder must already end in a backslash, because the pattern is appended to it directly.
    HANDLE h = FindFirstFileA((folder + "*.dat").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !SameTextAscii(fd.cFileName, filename::kInstanceFile))
            candidates.push_back(folder + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // A single candidate is taken without checking its siblings. With several, the first complete
    // one in find order wins; with none, the result is empty.
    if (candidates.size() == 1) return candidates[0];
    for (const std::string& dat : candidates) {
        // This strips the four characters of ".dat".
        const std::string base = dat.substr(0, dat.size() - 4);
        bool complete = true;
        for (const char* ext : {".exe", filename::kResourcesExtension, filename::kPackageExtension,
                                filename::kActionStatesExtension})
            complete = complete && win::FileExists(base + ext);
        if (complete) return dat;
    }
    return std::string();
}

// The instance's pin list, the .lnk file beside its instance data file.
void LoadStoredPins(const std::string& dat) {
    const std::optional<std::string> text =
        ReadWholeFile(dat.substr(0, dat.size() - 4) + filename::kPinListExtension);
    // A missing pin list clears the stored pins rather than keeping earlier ones.
    PinLists().stored = text ? ParsePinList(*text) : std::vector<std::string>{};
}

std::string PackageBaseName(const std::string& packagePath) {
    // "C:\sup\setup.msi" gives "setup". With no separator, npos + 1 wraps to 0 and the whole name
    // is kept.
    std::string base = packagePath.substr(packagePath.find_last_of("\\/:") + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    return base;
}

}  // namespace

TBootstrap::TBootstrap(const TScriptImage& image, std::string engineFolder, std::string exeFile,
                       std::string packagePath, TInstanceData& instance)
    : image_(image),
      engineFolder_(std::move(engineFolder)),
      exeFile_(std::move(exeFile)),
      packagePath_(std::move(packagePath)),
      instance_(instance) {
    // This is the image's identity. Run replaces it with the instance file's identity when that
    // file can be read.
    identity_ = {image.ProductCode, image.RevisionCode, image.ProductTitle};
}

CacheIdentity TBootstrap::Cache(const ScriptVariables& vars) const {
    return {vars.GetVariable(var::OVERRIDECACHE), identity_.productCode, instanceFolder_};
}

std::string TBootstrap::UninstallEnginePath(const ScriptVariables& vars, bool byAllUsers) const {
    const std::string key = reg::kUninstall + vars.GetVariable(var::TITLE);
    std::string command;
    if (byAllUsers) {
        const HKEY root =
            TextToBool(vars.GetVariable(var::ALLUSERS)) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        // One root is read, chosen by ALLUSERS. Otherwise the user root is read first and the
        // machine root only when it gives nothing.
        command = win::ReadRegistryString(root, key, reg::kUninstallString);
    } else {
        command = win::ReadRegistryString(HKEY_CURRENT_USER, key, reg::kUninstallString);
        if (command.empty())
            command = win::ReadRegistryString(HKEY_LOCAL_MACHINE, key, reg::kUninstallString);
    }
    // "<path>" REMOVE=TRUE MODIFY=FALSE: the first quote goes, and all from the second.
    if (const size_t first = command.find('"'); first != std::string::npos) command.erase(first, 1);
    // A command without quotes is returned unchanged, arguments included.
    if (const size_t second = command.find('"'); second != std::string::npos) command.erase(second);
    return command;
}

void TBootstrap::AfterInitialization(ScriptVariables& vars) {
    const std::string patch =
        packagePath_.substr(0, packagePath_.rfind('.')) + filename::kPatchExtension;
    // The installed engine is looked up only when a patch file lies beside the package.
    const std::string engine = win::FileExists(patch) ? UninstallEnginePath(vars, false) : "";
    if (const size_t cut = engine.find_last_of('\\'); cut != std::string::npos) {
        // instanceFolder_ is set to the installed cache's folder name so that Cache(vars) names
        // that product's cache. After loading, it is set back to the revision code, so later cache
        // paths name this revision's cache again.
        instanceFolder_ = FolderName(engine.substr(0, cut));
        const std::string cache =
            EngineCache(Cache(vars), TextToBool(vars.GetVariable(var::ALLUSERS)));
        instance_.Load(cache + PackageBaseName(packagePath_) + filename::kInstanceDataExtension,
                       false, false, vars);
        instanceFolder_ = identity_.revisionCode;
    }
    DeleteResumeEntries(identity_.productCode);
}

bool TBootstrap::Installed(const std::string& engineCache) const {
    // The machine registration is preferred when present; the user registration is used otherwise.
    const std::string registered =
        RegisteredCachePath(HKEY_LOCAL_MACHINE, identity_.productCode).empty()
            ? RegisteredCachePath(HKEY_CURRENT_USER, identity_.productCode)
            : RegisteredCachePath(HKEY_LOCAL_MACHINE, identity_.productCode);
    // A complete native log in this cache, together with a registered folder named by this
    // revision code, means this revision is installed. Otherwise the Windows Installer state
    // decides.
    if (NativeLogComplete(NativeLogBase(engineCache, identity_.productCode)) &&
        SameTextAscii(FolderName(registered), identity_.revisionCode))
        return true;
    return TMsi().ProductInstalled(identity_.productCode);
}

bool TBootstrap::NeedsUpgrade(bool installed) const {
    if (!installed) return false;
    const TMsi msi;
    if (!msi.ProductInstalled(identity_.productCode)) return false;
    const std::string packageCode = msi.PackageCode(identity_.productCode);
    // An upgrade needs a readable package code that differs from the revision code, compared
    // case-insensitively.
    return !packageCode.empty() && !SameTextAscii(packageCode, identity_.revisionCode);
}

void TBootstrap::PreviousRevision(ScriptVariables& vars, bool loadOld) {
    // The variable is cleared first so that a stale value cannot survive the early returns below.
    vars.SetVariable(var::NATIVE_OLDLOG, "", kOrigin);
    std::string folder = RegisteredCachePath(HKEY_LOCAL_MACHINE, identity_.productCode);
    // The user registration is used when the machine entry is missing or names a folder that no
    // longer exists.
    if (folder.empty() || !win::FolderExists(folder))
        folder = RegisteredCachePath(HKEY_CURRENT_USER, identity_.productCode);
    if (folder.empty()) return;
    folder = WithBackslash(folder);
    const std::string base = NativeLogBase(folder, identity_.productCode);
    // The old log is offered only when it is complete and sits in a different revision's folder.
    if (NativeLogComplete(base) && !SameTextAscii(FolderName(folder), identity_.revisionCode))
        vars.SetVariable(var::NATIVE_OLDLOG, base, kOrigin);
    // A user-root path read above may still name a missing folder.
    if (!win::FolderExists(folder)) return;
    const std::string dat = FindInstanceDataFile(folder);
    if (loadOld && !dat.empty()) {
        instance_.Load(dat, false, true, vars);
        LoadStoredPins(dat);
    }
}

void TBootstrap::Run(ScriptVariables& vars, bool administrator) {
    hasInstanceFile_ = ReadInstanceFile(engineFolder_ + filename::kInstanceFile, identity_);
    instanceFolder_ = identity_.revisionCode;
    vars.SetVariable(var::PRODUCTCODE, identity_.productCode, kOrigin);
    vars.SetVariable(var::REVISIONCODE, identity_.revisionCode, kOrigin);
    const std::string target = DefaultTargetFolder(administrator, identity_.title);

    const std::string cache = EngineCache(Cache(vars), administrator);
    vars.SetVariable(var::UNINSTALLLINK, cache + exeFile_, kOrigin);
    vars.SetVariable(var::ENGINECACHE, cache, kOrigin);
    // Build kind 2 keeps its data in the engine cache; other builds use the data subfolder of the
    // engine folder.
    vars.SetVariable(var::DATADIR, image_.BuildKind == 2 ? cache : engineFolder_ + "data\\",
                     kOrigin);

    const bool installed = Installed(cache);
    const bool upgrade = NeedsUpgrade(installed);
    vars.SetVariable(var::NEEDSUPGRADE, BoolToText(upgrade), kOrigin);
    const bool loadOld =
        upgrade && SameTextAscii(ExpandCompilerVariables(image_, "#LOADOLDDATA#"), "TRUE");
    // Maintenance and upgrade exclude each other; a product that is not installed gets neither.
    const bool maintenance = !upgrade && installed;
    vars.SetVariable(var::MAINTENANCE, BoolToText(maintenance), kOrigin);

    const std::string dat =
        cache + PackageBaseName(packagePath_) + filename::kInstanceDataExtension;
    if (maintenance) {
        instance_.Load(dat, false, false, vars);
        LoadStoredPins(dat);
    } else {
        instance_.Reset();
        PinLists().stored.clear();
        vars.SetVariable(var::TARGETDIR, target, kOrigin);
        vars.SetVariable(var::STARTMENU, identity_.title, kOrigin);
        vars.SetVariable(var::ALLUSERS, BoolToText(administrator), kOrigin);
        // An existing data file for this package is loaded after the defaults for a fresh
        // installation are set.
        if (win::FileExists(dat)) instance_.Load(dat, false, false, vars);
    }
    // PreviousRevision runs last, so with loadOld the old revision's instance data and pins are
    // loaded after this revision's.
    PreviousRevision(vars, loadOld);
    vars.SetVariable(var::RECOMMENDEDUPGRADE,
                     BoolToText(!vars.GetVariable(var::NATIVE_OLDLOG).empty()), kOrigin);
    vars.SetVariable(var::NEWINSTANCE, "FALSE", "Initialization");
    // NEWINSTANCE becomes TRUE only for an existing installation whose engine folder has no
    // instance file.
    if (!hasInstanceFile_ && (maintenance || upgrade))
        vars.SetVariable(var::NEWINSTANCE, "TRUE", "Initialization");
}

void TBootstrap::RefreshCacheVariables(ScriptVariables& vars) const {
    if (image_.BuildKind == 3) {  // a patch works where the installed product lives
        const std::string engine = UninstallEnginePath(vars, true);
        const size_t cut = engine.find_last_of('\\');
        vars.SetVariable(var::UNINSTALLLINK, engine, kOrigin);
        vars.SetVariable(var::ENGINECACHE,
                         cut == std::string::npos ? "" : engine.substr(0, cut + 1), kOrigin);
        return;
    }
    const CacheIdentity id = Cache(vars);
    const std::string package = vars.GetVariable(var::MSIFILE);
    // PreferPerMachine chooses the root from the identity and the current package.
    const std::string cache = EngineCache(id, PreferPerMachine(id, package));
    vars.SetVariable(var::ENGINECACHE, cache, kOrigin);
    vars.SetVariable(var::UNINSTALLLINK, cache + exeFile_, kOrigin);
}

bool TBootstrap::TakeSingleInstance(const std::string& tempFolder) {
    if (!SameTextAscii(ExpandCompilerVariables(image_, "#SINGLEINSTANCE#"), "TRUE")) return true;
    const std::string marker = tempFolder + identity_.revisionCode + ".vro";
    // CREATE_NEW fails when the file already exists, and share mode 0 refuses concurrent opens.
    // The marker stays on disk after its handle is closed.
    HANDLE h = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;  // another run holds it
    CloseHandle(h);
    marker_ = marker;
    return true;
}

void TBootstrap::ReleaseSingleInstance() {
    // Only a marker that this run created is deleted.
    if (!marker_.empty()) DeleteFileA(marker_.c_str());
    marker_.clear();
}

}  // namespace qv
