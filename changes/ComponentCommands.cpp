/*
 * Implements the script commands that act on the global component registry and on
 * feature-selection files, and registers each handler under its command name. Each handler reads
 * its parameters from the current TScriptRun. Parameter 1 is the component name (localized, then
 * expanded); parameter 2 is a flag, a size or a result variable. Get commands write text into the
 * variable that parameter 2 names. The file commands run inside a redirection scope and rethrow
 * file-format errors as ERunTime.
 */
#include "ComponentCommands.h"

#include "Bitness.h"
#include "ComponentRegistry.h"
#include "DispatchTable.h"
#include "FeatureSelectionFile.h"
#include "WholeFile.h"
#include "mscriptexec.h"

namespace qv {

namespace {

// A localizable parameter: its translation while a setup language is active,
// then expanded.
std::string Localized(TScriptRun& run, size_t k, int localizable) {
    return run.Localized(k, localizable);
}

// Parameter 1, localizable kind 1; every component command finds its component by this text.
std::string ComponentName(TScriptRun& run) {
    return Localized(run, 1, 1);
}

bool ExpandedFlag(TScriptRun& run, size_t k) {
    return TextToBool(run.Expanded(k));
}

// Writes to the variable that parameter k names, tagged with the run's origin.
void SetResult(TScriptRun& run, size_t k, std::string_view value) {
    run.Vars().SetResultVariable(run.ResultByReference(k), value, run.Origin());
}

void DefineComponentCommand(TScriptRun& run) {
    TComponentRegistry& components = Components();
    const std::string name = ComponentName(run);
    // Parameter 2 is the initial selection and parameter 3 the localized description. Define keeps
    // an existing selection and gives a new name a "0" size.
    components.Define(name, Localized(run, 3, 2), ExpandedFlag(run, 2));
    // A translated component keeps the size of its untranslated name. (The
    // definition has just given the translated name a size entry of its own,
    // so the size goes there: a second pair after it would never be found.)
    if (!run.Vars().LanguageActive()) return;
    // Example: if untranslated "Tools" had size 2048, the translated name defined just above gets
    // "2048" in place of its "0". A size of 0 is not copied.
    const int64_t size = components.SizeOf(run.Expanded(1));
    if (size != 0) components.SetSpace(name, std::to_string(size));
}

void DeleteComponentCommand(TScriptRun& run) {
    Components().Delete(ComponentName(run));
}

void SetComponentStateCommand(TScriptRun& run) {
    Components().SetState(ComponentName(run), ExpandedFlag(run, 2));
}

void SetComponentSpaceCommand(TScriptRun& run) {
    Components().SetSpace(ComponentName(run), run.Expanded(2));
}

void SetComponentChoiceCommand(TScriptRun& run) {
    Components().SetChoice(ComponentName(run), ExpandedFlag(run, 2));
}

void SetComponentVisibilityCommand(TScriptRun& run) {
    Components().SetVisibility(ComponentName(run), ExpandedFlag(run, 2));
}

void GetComponentStateCommand(TScriptRun& run) {
    SetResult(run, 2, BoolToText(Components().GetState(ComponentName(run))));
}

void GetComponentSpaceCommand(TScriptRun& run) {
    const std::string name = ComponentName(run);
    const TComponentRegistry& components = Components();
    // An empty name asks for RequiredSize(); any other name for that component's own size, 0 when
    // unknown. Either way the result is decimal text.
    SetResult(run, 2,
              std::to_string(name.empty() ? components.RequiredSize() : components.SizeOf(name)));
}

void SaveFeatureSelectionsCommand(TScriptRun& run) {
    const std::string path = run.Expanded(1);
    // The scope is held across the save and released on the way out, including when the save
    // throws.
    TRedirectionScope redirection;
    try {
        SaveFeatureSelections(path, Components(), run.Vars(), "", BitnessMode());
    } catch (const EFeatureSelectionFile& e) {
        // Rethrown as ERunTime, so the failure goes through the run's own error handling.
        throw ERunTime(e.what());
    }
}

void LoadFeatureSelectionsCommand(TScriptRun& run) {
    const std::string path = run.Expanded(1);
    TRedirectionScope redirection;
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return;  // no file: nothing to load
    try {
        const TLoadedSelection loaded =
            ApplyFeatureSelectionText(*text, Components(), run.Vars(), TSelectionLoad::Merge);
        if (!loaded.mode.empty()) SetBitnessMode(loaded.mode);
    } catch (const EFeatureSelectionFile& e) {
        throw ERunTime("\"" + path + "\" is not a feature-selection file: " + e.what());
    }
}

void Set64BitModeCommand(TScriptRun& run) {
    // Parameters 1 to 3 are passed as flags, in order.
    ApplySet64BitMode(run.Flag(1), run.Flag(2), run.Flag(3));
}

}  // namespace

// Each command name maps to one plain function.
void RegisterComponentCommands(TDispatchTable& table) {
    table.Register("Define Component", DefineComponentCommand);
    table.Register("Delete Component", DeleteComponentCommand);
    table.Register("Set Component State", SetComponentStateCommand);
    table.Register("Set Component Space", SetComponentSpaceCommand);
    table.Register("Set Component Choice", SetComponentChoiceCommand);
    table.Register("Set Component Visibility", SetComponentVisibilityCommand);
    table.Register("Get Component State", GetComponentStateCommand);
    table.Register("Get Component Space", GetComponentSpaceCommand);
    table.Register("Save Feature Selections", SaveFeatureSelectionsCommand);
    table.Register("Load Feature Selections", LoadFeatureSelectionsCommand);
    table.Register("Set 64 Bit Mode", Set64BitModeCommand);
}

}  // namespace qv
