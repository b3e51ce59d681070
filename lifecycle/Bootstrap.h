// The bootstrap: decides the product identity, first installation, maintenance
// or upgrade from what an installed instance left, and the folders that follow.
#pragma once

#include <string>

#include "InstanceData.h"
#include "SupportFolder.h"

namespace qv {

class ScriptVariables;
struct TScriptImage;

class TBootstrap {
  public:
    // exeFile: the engine's file name; packagePath: the package in the support folder.
    TBootstrap(const TScriptImage& image, std::string engineFolder, std::string exeFile,
               std::string packagePath, TInstanceData& instance);

    // Steps 1 to 12; each assignment with the origin "Bootstrap". Logged by the caller.
    void Run(ScriptVariables& vars, bool administrator);
    const TIdentity& Identity() const { return identity_; }
    bool HasInstanceFile() const { return hasInstanceFile_; }

    // ENGINECACHE and UNINSTALLLINK as they stand now (before every command).
    void RefreshCacheVariables(ScriptVariables& vars) const;

    // A patch build with its .msp beside the package works on the installed
    // product's engine cache: named by its uninstall entry, whose instance data
    // is loaded. Then the product's resume entries are removed.
    void AfterInitialization(ScriptVariables& vars);

    // The single-instance marker "<temp><revision code>.vro" when the build asks
    // for one: false when another run holds it; otherwise creates it.
    bool TakeSingleInstance(const std::string& tempFolder);
    void ReleaseSingleInstance();

  private:
    CacheIdentity Cache(const ScriptVariables& vars) const;
    // The engine path in the uninstall entry named by the title (unquoted, no
    // arguments); the user root first unless a root is given.
    std::string UninstallEnginePath(const ScriptVariables& vars, bool byAllUsers) const;
    bool Installed(const std::string& engineCache) const;
    bool NeedsUpgrade(bool installed) const;
    void PreviousRevision(ScriptVariables& vars, bool loadOld);

    const TScriptImage& image_;
    std::string engineFolder_, exeFile_, packagePath_;
    TInstanceData& instance_;
    TIdentity identity_;
    std::string instanceFolder_;  // the engine cache's folder name: the revision code
    bool hasInstanceFile_ = false;
    std::string marker_;
};

}  // namespace qv
