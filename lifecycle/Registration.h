// The maintenance registration of an installed product: after a successful
// install the engine cache (a copy of the engine and its media, the instance
// data file with its .par, .lnk and .lan files, instance.dat), the uninstall
// entries and the Ident.Cache key; after an uninstall all of it goes again.
// Every write of an install goes through the write-ahead record first, so a run
// killed halfway through the registration is taken back whole.
#pragma once

#include <string>
#include <vector>

namespace qv {

class ScriptVariables;
struct TScriptImage;

struct TRegistrationInput {
    std::string engineFolder;               // with a trailing backslash
    std::string exeFile;                    // the engine's file name
    std::string packagePath;                // the package in the support folder (MSIFILE)
    std::vector<std::string> actionStates;  // the .par list
};

// True for a name that is one part of a registry key's path: not empty, no
// backslash. The title and the product code must be such names.
bool IsRegistryKeyName(const std::string& name);

// The uninstall entry's key below the root: "SOFTWARE\...\Uninstall\<name>".
std::string UninstallKey(const std::string& name);
// The Ident.Cache key of a product.
std::string IdentCacheKey(const std::string& productCode);

// Both throw ERunTime, before any change, when TITLE or PRODUCTCODE is no
// registry key name, or REVISIONCODE (the engine cache's folder) no folder name.
// Install (or advertisement): engine cache, instance data and registry values.
void RegisterMaintenance(const TScriptImage& image, ScriptVariables& vars,
                         const TRegistrationInput& input);
// Uninstall: the engine cache goes (unless SAVEDATA, or MODIFY with the native
// engine, keeps it; a cache in use is moved aside and deleted at the next
// restart), and so do the uninstall entries and the Ident.Cache key under
// both roots. True when the engine cache was removed.
bool UnregisterMaintenance(const TScriptImage& image, ScriptVariables& vars,
                           const TRegistrationInput& input);

// The engine cache of an uninstall killed after its registration went (the
// cache is marked before): removed, unless the product is registered again
// or the engine runs from it. True when it was removed.
bool RemoveLeftOverCache(ScriptVariables& vars, const TRegistrationInput& input);

// The end of a run whose engine cache stays: the instance data file is saved
// again, whole when the run registered the product (so that a modify run's
// component states stand), else only its remembered variables and the
// settings after them. Nothing is saved when no variable is remembered or the
// product has no instance data file.
void SaveInstanceDataAtEnd(ScriptVariables& vars, const TRegistrationInput& input, bool full);

}  // namespace qv
