/*
 * Runs the dialog commands against the window host. Display checks the skip variable, releases the
 * dialog kept from earlier, prepares the new one with drawing frozen, shows it and stores its
 * result and window handle. lastKey_ and releaseKey_ carry state between calls: a modal or wizard
 * dialog stays alive until the next Display releases it, and Hide hands the last dialog over for
 * that release while setting WINDOWHANDLE to 0.
 */
#include "DialogCommands.h"

#include "DispatchTable.h"
#include "ExternalNames.h"
#include "TextUtil.h"
#include "mscriptexec.h"

namespace qv {

namespace {

const char* const kOrigin = "Display Dialog Action";

// The skip variable's name: without its enclosing "$" when it is written as one
// reference ("$NAME$"), else as it stands.
std::string SkipVariableName(const std::string& text) {
    // Only a name with a "$" at each end and none between them is unwrapped, so "$DONE$" gives
    // "DONE" while "$A$B$" stays whole.
    if (text.size() >= 2 && text.front() == '$' && text.back() == '$' &&
        text.find('$', 1) == text.size() - 1)
        return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

std::string TDialogCommands::ResultText(int64_t code, const std::string& customText) {
    switch (code) {
        case 0:
            return "NOTMODAL";
        case kDialogCancel:
            return "CANCEL";
        case kDialogNext:
            return "NEXT";
        case kDialogBack:
            return "BACK";
        case kDialogCustom:
            return AsciiUpperCase(customText);
        default:
            // Any code not listed is stored as decimal text.
            return std::to_string(code);
    }
}

void TDialogCommands::SetDialogWindow(TScriptRun& run, uint64_t handle, const char* origin) {
    windows_.SetDialogWindow(handle);
    run.Vars().SetVariable(var::WINDOWHANDLE, std::to_string(handle), origin);
}

int TDialogCommands::Display(TScriptRun& run, size_t command, bool inWizardLoop) {
    const TScriptImage& image = run.Image();
    const std::string& skipName = GetParameter(image, command, 4);
    if (!skipName.empty()) {
        const bool skipValue = TextToBool(GetParameter(image, command, 6));
        // The dialog is passed over when the variable's truth equals parameter 6, so a skip value
        // of true skips it once the variable is true.
        if (TextToBool(run.Vars().GetVariable(SkipVariableName(skipName))) == skipValue) return -1;
    }
    const std::string key = KeyOf(command);
    lastKey_ = key;
    // The dialog kept by the previous modal or wizard display, or marked by Hide, is released
    // before the new one is prepared.
    if (!releaseKey_.empty()) {
        windows_.ReleaseDialog(releaseKey_);
        releaseKey_.clear();
    }
    windows_.FreezeDrawing(key, true);
    try {
        windows_.PrepareDialog(key);
    } catch (...) {
        windows_.FreezeDrawing(key, false);
        throw;
    }
    windows_.FreezeDrawing(key, false);

    TDialogOutcome outcome;
    const bool silent = run.Vars().Silent();
    if (inWizardLoop) {
        outcome = windows_.ShowDialog(key, true);
        // In a wizard loop the dialog is kept for release at the next display, and only a silent
        // run resets the handle here.
        releaseKey_ = key;
        if (silent) SetDialogWindow(run, 0, kOrigin);
    } else {
        const bool modal = TextToBool(GetParameter(image, command, 3));
        outcome = windows_.ShowDialog(key, modal);
        if (modal) {
            SetDialogWindow(run, 0, kOrigin);
            releaseKey_ = key;
        } else {
            // A silent run has no window: the handle is 0 and the result NOTMODAL.
            SetDialogWindow(run, silent ? 0 : static_cast<uint64_t>(outcome.code), kOrigin);
            // For a modeless dialog the outcome code held the window handle, so it becomes 0 and
            // the stored result is NOTMODAL.
            outcome.code = 0;
        }
    }
    const std::string& resultName = GetParameter(image, command, 2);
    if (!resultName.empty())
        run.Vars().SetResultVariable(resultName, ResultText(outcome.code, outcome.text), kOrigin);
    // Apart from -1 for a skipped dialog, this is the modal result or 0 for a modeless one.
    return static_cast<int>(outcome.code);
}

void TDialogCommands::Hide(TScriptRun& run) {
    windows_.HideDialog("temp");
    if (!lastKey_.empty()) {
        // lastKey_ is cleared, so a second Hide leaves releaseKey_ as it is.
        releaseKey_ = lastKey_;
        lastKey_.clear();
    }
    SetDialogWindow(run, 0, "Hide Dialog");
}

void RegisterDialogCommands(TDispatchTable& table) {
    // Only the lookup is registered here, and the work goes through the run's host.
    table.Register("Display Dialog", [](TScriptRun& r) { r.Host().DisplayDialog(r, r.Current()); });
    table.Register("Hide Dialog", [](TScriptRun& r) { r.Host().HideDialog(r); });
}

}  // namespace qv
