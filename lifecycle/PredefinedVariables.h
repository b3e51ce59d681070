// The variables the engine sets before the first command, in their order, and
// what it reads back from them before every command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class ScriptVariables;

// The engine's own assignment: a value that refers to the variable alone is
// stored empty, and a silent run keeps the command line's values.
void SetPredefined(ScriptVariables& vars, std::string_view name, std::string_view value,
                   std::string_view origin);

// What start-up, the script image and the system say before the first command.
struct TRunFacts {
    std::string exePath;       // the engine executable
    std::string engineFolder;  // its folder, with a trailing backslash
    std::string tempFolder, supportFolder, commandLineTail, logPath, packagePath;
    std::string policyPath;        // /g=
    std::string packageSfxPath;    // /m=
    std::string version, company;  // from the image
    bool silent = false;
    bool administrator = false;
    bool glass = false;
    std::string userName, userCompany;  // registered owner and organization
    uint32_t tickCount = 0;
};

// The steps of other parts of the engine, called at their place in the order.
class TInitializationSteps {
  public:
    virtual ~TInitializationSteps() = default;
    // Decides the product identity and first installation or maintenance; sets
    // TITLE's source (the image's title, or an instance file's).
    virtual void Bootstrap(ScriptVariables& vars) = 0;
    // The main block of the run begins: after the bootstrap, before the rest.
    virtual void MainBlockStarts() {}
    // True when another run of the same product holds the single-instance marker:
    // the run then ends at once, before any command.
    virtual bool SingleInstanceTaken() = 0;
    // The product title that the bootstrap decided.
    virtual std::string Title() = 0;
    // Patch builds' installed data, and pending restart entries of this product.
    virtual void AfterInitialization(ScriptVariables&) {}
    // Chooses the language; returns it (empty: none).
    virtual std::string ChooseLanguage(ScriptVariables&) { return std::string(); }
    virtual std::string DateText() = 0;
    virtual std::string TimeText() = 0;
};

// Every predefined variable in the engine's order: the progress state, the
// pre-initialization, the bootstrap, the single-instance check, the
// initialization table, the installed data, the language, and the command
// line's overrides. False when the single-instance check ends the run.
bool InitializePredefinedVariables(ScriptVariables& vars, const TRunFacts& facts,
                                   TInitializationSteps& steps);

// The text of SETUPPATH: a reference to the first of GPOPATH, SFXPATH and
// EXEDIR that is set.
std::string SetupPathText(std::string_view gpoPath, std::string_view sfxPath);

// The folder and file name of a path (the folder with a trailing backslash).
std::string FolderOf(std::string_view path);
std::string FileNameOf(std::string_view path);

}  // namespace qv
